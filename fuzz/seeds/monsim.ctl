# simulated monitor control, written by monsim
seq 4
signal 1 31.5 60 +-
jitter 2 3 7
flip-to-pc 3 0.01
answer-limit 4 20
