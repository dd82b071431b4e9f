// A small terminal program for testing the end-to-end terminal itself:
// it draws a few attributes, shows the bytes of every key it receives,
// and ends in the ways a real program can (cleanly, leaving the terminal
// in a mess, on a signal, at the end of input).
//
// Keys: q quit cleanly (status 0); x quit leaving raw modes, a hidden
// cursor and reverse video on (status 3); w write probe.out; s print 30
// numbered lines; b ring the bell; a ask for application cursor keys;
// l read one typed line in canonical mode; c work for a while (busy, then
// asleep) without output, then print "worked N". End of input: status 4.
// SIGTERM: status 5, terminal restored.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

termios saved;
bool have_saved = false;
volatile sig_atomic_t got_term = 0;

void out(const char* s) {
  size_t n = strlen(s);
  while (n > 0) {
    ssize_t w = write(1, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void raw_mode() {
  if (!have_saved) return;
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &t);
}

void finish(int status) {
  if (have_saved) tcsetattr(0, TCSANOW, &saved);
  out("\x1b[0m\x1b[?25h\x1b[25;1H");
  exit(status);
}

void on_term(int) { got_term = 1; }

}  // namespace

int main() {
  have_saved = tcgetattr(0, &saved) == 0;
  struct sigaction sa {};
  sa.sa_handler = on_term;
  sigaction(SIGTERM, &sa, nullptr);
  // SIGTERM is let in only while waiting for input (ppoll), so one that
  // comes just before a wait cannot be missed.
  sigset_t term_set, waiting;
  sigemptyset(&term_set);
  sigaddset(&term_set, SIGTERM);
  sigprocmask(SIG_BLOCK, &term_set, &waiting);
  sigdelset(&waiting, SIGTERM);

  winsize ws{};
  ioctl(1, TIOCGWINSZ, &ws);
  char cwd[512];
  if (getcwd(cwd, sizeof cwd) == nullptr) strcpy(cwd, "?");
  char line[1024];
  const char* term = getenv("TERM");
  const char* lang = getenv("LANG");
  snprintf(line, sizeof line, "\x1b[2J\x1b[1;1Hprobe ready\x1b[2;1HTERM=%s LANG=%s size=%dx%d stdin=%s",
           term ? term : "", lang ? lang : "", ws.ws_col, ws.ws_row, isatty(0) ? "tty" : "pipe");
  out(line);
  snprintf(line, sizeof line, "\x1b[4;1Hcwd=%s", cwd);
  out(line);
  out("\x1b[3;1H\x1b[7mREVERSE\x1b[0m \x1b[4mUNDER\x1b[0m \x1b[5mBLINK\x1b[0m\x1b[?25l");
  raw_mode();

  int keys = 0;
  for (;;) {
    unsigned char buf[64];
    pollfd pf{0, POLLIN, 0};
    int ready = ppoll(&pf, 1, nullptr, &waiting);
    if (got_term) finish(5);
    if (ready < 0) continue;
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out("\x1b[6;1Heof");
      finish(4);
    }
    char hex[256] = "";
    for (ssize_t i = 0; i < n && i < 60; ++i) {
      char b[4];
      snprintf(b, sizeof b, i ? " %02x" : "%02x", buf[i]);
      strcat(hex, b);
    }
    keys += static_cast<int>(n);
    snprintf(line, sizeof line, "\x1b[5;1H\x1b[Kgot: [%s]\x1b[5;60Hbytes: %d", hex, keys);
    out(line);
    switch (buf[0]) {
      case 'q':
        finish(0);
        break;
      case 'x':
        out("\x1b[7m");
        exit(3);
      case 'w': {
        FILE* f = fopen("probe.out", "wb");
        if (f) {
          fputs("hello\r\n", f);
          fclose(f);
        }
        out("\x1b[6;1Hwrote");
        break;
      }
      case 's':
        out("\x1b[25;1H");
        for (int i = 1; i <= 30; ++i) {
          snprintf(line, sizeof line, "\nline %d", i);
          out(line);
        }
        break;
      case 'b':
        out("\a");
        break;
      case 'c': {
        timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        do clock_gettime(CLOCK_MONOTONIC, &now);
        while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < 100000000L);
        timespec nap{0, 100000000L};
        nanosleep(&nap, nullptr);
        static int worked = 0;
        snprintf(line, sizeof line, "\x1b[6;1Hworked %d", ++worked);
        out(line);
        break;
      }
      case 'a':
        out("\x1b[?1h\x1b[6;1Happ keys");
        break;
      case 'l': {
        if (have_saved) tcsetattr(0, TCSANOW, &saved);
        out("\x1b[6;1Hline? ");
        char typed[256];
        ssize_t m = read(0, typed, sizeof typed - 1);
        if (m <= 0) {
          out("\x1b[7;1Heof");
          finish(4);
        }
        typed[m] = 0;
        typed[strcspn(typed, "\n")] = 0;
        snprintf(line, sizeof line, "\x1b[7;1Hline: %s", typed);
        out(line);
        raw_mode();
        break;
      }
      default:
        break;
    }
  }
}
