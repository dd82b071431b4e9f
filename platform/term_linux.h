// The real terminal: keys and lines from the operator's terminal (or plain
// bytes from a piped standard input), the screen on standard output.
#pragma once

// Installs the Linux terminal as the backend (term_use). Called once at the
// start of main(). The user's terminal settings are restored on every way
// out: the normal end, the end of input, exit(), and SIGINT (Ctrl-C),
// SIGQUIT, SIGTERM and SIGHUP, which take effect at the program's next
// keyboard or line read (at once if it is waiting there): the screen is
// cleared and the program dies of the signal. A hang-up of the terminal,
// whose end of input comes before its SIGHUP, ends it by SIGHUP too.
// Ctrl-Z suspends cleanly at the same points: the terminal is handed back
// as the user had it and, on a resume in the foreground, set up again and
// the screen painted again, as it is on Ctrl-L and on a change of the
// terminal's size; a stopped program sent an ending signal ends by it as
// soon as it is continued. A crash puts the terminal back
// before the program dies of it; SIGPIPE and SIGXFSZ are ignored, so such
// a write fails and is reported like a full disk.
void term_linux_start();
