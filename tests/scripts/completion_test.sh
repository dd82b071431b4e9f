#!/usr/bin/env bash
# The bash completion of the three commands, called as bash calls it:
# COMP_WORDS split as bash splits the line (at "=" too), COMP_CWORD the
# word under the cursor; the answers as the script gives them to readline,
# which adds the "/" of a directory itself (completion_readline_test.sh
# shows the line a user is left with).
#   completion_test.sh completion/adj.bash
set -uo pipefail
export LC_ALL=C
script="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
. "$(dirname "$0")/assert.sh"
. "$script"
. "$(dirname "$0")/completion_call.sh"

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir logs "bench dir" ./serial
touch log.txt kq5sim.txt serial0

# complete WORD...: the answer for a line of these words, the last one
# under the cursor, as "a|b|c" in order.
complete_line() {
  completion_answer "$@" | sort | paste -sd'|'
}

# name | expected | words (the last one under the cursor)
cases=(
  "file or directory|log.txt|logs|kq5adj --trace lo"
  "one directory, bare (readline adds its slash)|logs|kq5adj --trace logs"
  "a name with a blank|bench dir|kq5adj --sim-state be"
  "--trace= split at =|log.txt|logs|kq5adj --trace = lo"
  "--trace=, a directory with a blank|bench dir|kq5adj --trace = b"
  "--trace=VALUE as one word|--trace=log.txt|--trace=logs/|kq5adj --trace=lo"
  "--port: a path that is no device|serial|serial0|kq5adj --port ser"
  "--port=: the same|serial|serial0|kq5adj --port = ser"
  "--port=VALUE as one word|--port=serial/|--port=serial0|kq5adj --port=ser"
  "--sim-clock=|100k|10k|kq5adj --sim-clock = 1"
  "--sim-clock=VALUE as one word|--sim-clock=100k|--sim-clock=10k|kq5adj --sim-clock=1"
  "options|--verify|--version|kq5adj --ver"
  "--no-verify and the backup commands|--no-verify|kq5adj --no"
  "--restore takes a file|log.txt|logs|p4nadj --restore lo"
  "p4nadj's own switch|--service|p4nadj --se"
  "kq5adj has no --service||kq5adj --serv"
  "kq5adj's word commands|--read|kq5adj --rea"
  "monsim --dir: directories only|logs|monsim --dir lo"
  "monsim --dir=|logs|monsim --dir = lo"
  "monsim --dir=DIR, then the commands|show|monsim --dir = logs sh"
  "monsim after a command: nothing||monsim show s"
  "monsim fault names|dsr|monsim fault d"
)
for row in "${cases[@]}"; do
  name="${row%%|*}"
  rest="${row#*|}"
  words="${rest##*|}"
  expected="${rest%|*}"
  read -r -a line <<<"$words"
  assert_eq "$name" "$expected" "$(complete_line "${line[@]}")"
done

# The value may be empty: "--port=" and "--port " offer the same.
assert_eq "--port= offers what --port offers" "$(complete_line kq5adj --port '')" \
  "$(complete_line kq5adj --port =)"
assert_eq "--trace= offers what --trace offers" "$(complete_line kq5adj --trace '')" \
  "$(complete_line kq5adj --trace =)"

assert_done
