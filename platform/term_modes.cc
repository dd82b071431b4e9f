// Terminal modes, the way out, and the signals that end or stop the
// program.
#include "platform/term_modes.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/sanitizer.h"
#include "platform/term.h"
#include "platform/write_all.h"

namespace {

bool in_tty = false;
bool out_tty = false;
bool restored = false;

termios user_tio;  // the user's settings, put back on every way out
termios key_tio;   // single keys: no echo, no line editing, Return as 13
term_mode mode = MODE_USER;

void (*take_typed_ahead)() = nullptr;
void (*release_output)() = nullptr;

volatile sig_atomic_t pending_end_signal = 0;
volatile sig_atomic_t pending_stop = 0;
volatile sig_atomic_t pending_repaint = 0;

// After a stop the terminal is the program's again only once it has been
// set up and painted in the foreground (retake): the mode to set then.
bool retake_due = false;
term_mode resume_mode = MODE_USER;

// False when a signal that ends the program came in while the change
// waited (a program in the background is stopped by SIGTTOU until it is
// brought back): the program is to end, not to wait for the terminal.
bool set_tio(const termios* t) {
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, t) < 0 && errno == EINTR) {
    if (pending_end_signal) return false;
  }
  return true;
}

void set_mode_raw(term_mode m) {
  resume_mode = m;
  if (!in_tty || mode == m) return;
  // On the way out the keys typed after the last read are left in the
  // terminal for the shell, as DOS left them for the command prompt.
  if (mode == MODE_KEY && !restored && take_typed_ahead) take_typed_ahead();
  if (set_tio(m == MODE_KEY ? &key_tio : &user_tio)) mode = m;
}

// The program's process group is the terminal's foreground one (or the
// terminal has none that could be asked).
bool in_foreground() {
  int fd = in_tty ? STDIN_FILENO : out_tty ? STDOUT_FILENO : -1;
  if (fd < 0) return true;
  pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

// Puts the user's settings back even when the shell has already taken
// the terminal back (a Ctrl-Z that stopped a wrapping shell first, an end
// while in the background): with SIGTTOU ignored the change is allowed.
void set_user_mode() {
  struct sigaction ign, old;
  std::memset(&ign, 0, sizeof ign);
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGTTOU, &ign, &old);
  set_mode_raw(MODE_USER);
  sigaction(SIGTTOU, &old, nullptr);
}

void reset_screen(bool clear) {
  if (release_output) release_output();
  if (!out_tty) return;
  if (clear) write_all(STDOUT_FILENO, "\x1b[0m\x1b[2J\x1b[H", 11);
  write_all(STDOUT_FILENO, "\x1b[0m\x1b[>5l\x1b[?25h", 15);
}

void on_signal(int sig) {
  if (sig == SIGTSTP)
    pending_stop = 1;
  else if (sig == SIGCONT || sig == SIGWINCH)
    pending_repaint = 1;
  else
    pending_end_signal = sig;
}

// restart: the signal only asks for something to be done at the next
// read (a repaint), so calls it interrupts go on; otherwise a wait for
// input ends at once.
void catch_signal(int sig, bool restart = false) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = restart ? SA_RESTART : 0;
  sigaction(sig, &sa, nullptr);
}

// Puts the keyboard in the program's mode (a shell may have changed it
// while the program was stopped) and the screen back as the program drew
// it. A program continued in the background leaves the terminal to the
// shell and takes it back when it needs it (`needed`: it is about to wait
// for a key), which stops it (SIGTTOU) until it is brought back.
void retake(bool needed) {
  pending_repaint = 0;
  if (!needed && !in_foreground()) {
    retake_due = true;
    return;
  }
  if (in_tty && !restored && resume_mode == MODE_KEY) {
    if (!set_tio(&key_tio)) return;  // to be ended: term_act_on_signals
    mode = MODE_KEY;
  }
  pending_repaint = 0;  // the continue of a stop on the way
  retake_due = false;
  if (out_tty && !restored) term_repaint();
}

// A build under a sanitizer has the sanitizer's own handlers on the crash
// signals, with its report; they stay (SANITIZER_WATCHES).

// A crash: the terminal is left as it was found, then the signal takes
// its own course (the end of the program, a core dump where enabled).
// Only calls that are safe in a signal handler.
void on_crash(int sig) {
  if (!restored) {
    restored = true;
    if (out_tty) write_all(STDOUT_FILENO, "\x1b[0m\x1b[>5l\x1b[?25h", 15);
    if (in_tty && mode != MODE_USER) {
      struct sigaction ign;
      std::memset(&ign, 0, sizeof ign);
      ign.sa_handler = SIG_IGN;
      sigemptyset(&ign.sa_mask);
      sigaction(SIGTTOU, &ign, nullptr);
      tcsetattr(STDIN_FILENO, TCSANOW, &user_tio);
    }
  }
  // The handler is reset to the default action on entry; raised again,
  // the signal ends the program here.
  raise(sig);
}

void catch_crash(int sig) {
  struct sigaction sa, old;
  // Someone else (a debugging tool) is watching this signal: leave it.
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_crash;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(sig, &sa, nullptr);
}

// Lets the signal take its default course now (stop or end the program).
void raise_by_default(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// Ctrl-Z: the terminal is handed back as the user had it and the program
// stops. Continued, it ends at once when an ending signal came in
// meanwhile (a shell's kill of a stopped job sends SIGTERM, then
// SIGCONT); otherwise the key mode is set up again and the screen painted
// again over whatever the shell printed meanwhile, in the foreground
// (see retake).
void suspend() {
  pending_stop = 0;
  term_flush();
  term_mode was = mode;
  reset_screen(false);
  term_mode_set(MODE_USER);
  raise_by_default(SIGTSTP);
  // Continued.
  catch_signal(SIGTSTP);
  resume_mode = was;
  retake_due = true;
  pending_repaint = 1;
}

}  // namespace

void term_modes_start(void (*typed_ahead)(), void (*release)()) {
  take_typed_ahead = typed_ahead;
  release_output = release;
  out_tty = isatty(STDOUT_FILENO);
  in_tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &user_tio) == 0;
  if (in_tty) {
    key_tio = user_tio;
    key_tio.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    key_tio.c_lflag |= ISIG;
    key_tio.c_iflag &= ~(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    key_tio.c_cc[VMIN] = 1;
    key_tio.c_cc[VTIME] = 0;
    catch_signal(SIGTSTP);
  }
  if (out_tty) {
    catch_signal(SIGCONT, true);
    catch_signal(SIGWINCH, true);
  }
  catch_signal(SIGINT);
  catch_signal(SIGQUIT);  // Ctrl-\ would otherwise leave the terminal in key mode
  catch_signal(SIGTERM);
  catch_signal(SIGHUP);
  // A write beyond the file size limit or into a closed pipe fails with
  // EFBIG or EPIPE instead, and the writer reports it like a full disk.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  if (!SANITIZER_WATCHES) {
    static const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
    for (int sig : crash_signals) catch_crash(sig);
  }
}

bool term_in_tty() { return in_tty; }

bool term_out_tty() { return out_tty; }

term_mode term_mode_now() { return mode; }

unsigned char term_user_char(int index) {
  if (!in_tty || index < 0 || index >= NCCS) return 0;
  return user_tio.c_cc[index];
}

void term_mode_set(term_mode m) {
  if (m == MODE_USER) {
    set_user_mode();
    return;
  }
  set_mode_raw(m);
}

void term_restore(bool clear) {
  if (restored) return;
  restored = true;
  reset_screen(clear);
  term_mode_set(MODE_USER);
}

void term_die_of(int sig) {
  raise_by_default(sig);
  _exit(128 + sig);  // only if the signal did not end the program
}

void term_act_on_signals() {
  for (;;) {
    if (pending_end_signal) term_end_signal(pending_end_signal);
    if (pending_stop) {
      suspend();
      continue;  // a signal that came in while stopped comes first
    }
    if (pending_repaint) retake(false);
    if (!pending_end_signal && !pending_stop) return;
  }
}

bool term_hung_up() {
  if (!in_tty) return false;
  pollfd pf{STDIN_FILENO, POLLIN, 0};
  return poll(&pf, 1, 0) > 0 && (pf.revents & POLLHUP);
}

int term_wait_input(int timeout_ms) {
  // The signals that end or stop the program are held back from the last
  // look at the flags until the wait has begun, so one that comes in
  // between still ends the wait at once instead of at the next key.
  sigset_t caught, old;
  sigemptyset(&caught);
  static const int caught_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
  for (int sig : caught_signals) sigaddset(&caught, sig);
  for (;;) {
    term_act_on_signals();
    // Continued in the background: the terminal is needed now.
    if (retake_due) {
      retake(true);
      continue;
    }
    sigprocmask(SIG_BLOCK, &caught, &old);
    if (pending_end_signal || pending_stop || pending_repaint) {
      sigprocmask(SIG_SETMASK, &old, nullptr);
      continue;
    }
    pollfd pf{STDIN_FILENO, POLLIN, 0};
    timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int p = ppoll(&pf, 1, timeout_ms < 0 ? nullptr : &ts, &old);
    int err = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (p < 0 && err == EINTR) continue;
    return p;
  }
}
