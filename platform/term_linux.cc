// The Linux terminal behind the console: raw unechoed key reads, echoed
// line reads, translation of the terminal's key sequences into the DOS
// console's key bytes, and the screen output.
#include "platform/term_linux.h"

#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/term.h"

// ---------------------------------------------------------------------------
// Key sequences

void key_translator::emit(unsigned char b) {
  if (out_pos == out_len) out_pos = out_len = 0;
  if (out_len < static_cast<int>(sizeof out)) out[out_len++] = b;
}

void key_translator::emit_key(unsigned char code) {
  emit(0);
  emit(code);
}

namespace {

// The first number of a sequence's parameters, or -1.
int first_param(const unsigned char* p, int n) {
  int v = -1;
  for (int i = 0; i < n && p[i] >= '0' && p[i] <= '9'; i++) {
    v = (v < 0 ? 0 : v * 10) + (p[i] - '0');
    if (v > 9999) return -1;  // no key has such a number
  }
  return v;
}

// ESC [ n ~ keys as DOS scan codes.
unsigned char tilde_code(int n) {
  switch (n) {
    case 1: case 7: return 71;   // Home
    case 4: case 8: return 79;   // End
    case 2: return 82;           // Insert
    case 3: return 83;           // Delete
    case 5: return 73;           // Page Up
    case 6: return 81;           // Page Down
    case 11: case 12: case 13: case 14: case 15: return static_cast<unsigned char>(59 + n - 11);  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return static_cast<unsigned char>(64 + n - 17);  // F6-F10
    case 23: return 133;         // F11
    case 24: return 134;         // F12
    default: return 0;
  }
}

}  // namespace

void key_translator::finish(unsigned char f) {
  unsigned char code = 0;
  switch (f) {
    case 'A': code = 72; break;  // up
    case 'B': code = 80; break;  // down
    case 'C': code = 77; break;  // right
    case 'D': code = 75; break;  // left
    case 'H': code = 71; break;  // Home
    case 'F': code = 79; break;  // End
    case 'E': code = 76; break;  // keypad 5
    case 'Z': code = 15; break;  // shift Tab
    case 'P': case 'Q': case 'R': case 'S': code = static_cast<unsigned char>(59 + f - 'P'); break;
    case '~':
      if (state == 2) code = tilde_code(first_param(params, param_len));
      break;
    default: break;
  }
  state = 0;
  emit_key(code);
}

void key_translator::feed(unsigned char b) {
  switch (state) {
    case 0:
      if (b == 0x1b)
        state = 1;
      else if (b == 0x7f)
        emit(8);
      else if (b == 0)
        emit_key(0);  // a typed NUL must not pair with the next key
      else
        emit(b);
      return;
    case 1:
      if (b == '[' || b == 'O') {
        state = b == '[' ? 2 : 3;
        intro = b;
        param_len = 0;
      } else if (b == 0x1b) {
        emit(0x1b);  // ESC ESC: the first one is a key of its own
      } else {
        emit(0x1b);
        state = 0;
        feed(b);
      }
      return;
    case 4:
      // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
      if (b >= 0x40 && b <= 0x7e) {
        state = 0;
        emit_key(b >= 'A' && b <= 'E' ? static_cast<unsigned char>(59 + b - 'A') : 0);
      } else {
        state = 0;
        emit_key(0);
        feed(b);
      }
      return;
    default:
      if (b == '[' && state == 2 && param_len == 0) {
        state = 4;
      } else if (b >= 0x20 && b <= 0x3f) {
        if (param_len < static_cast<int>(sizeof params)) params[param_len++] = b;
      } else if (b >= 0x40 && b <= 0x7e) {
        finish(b);
      } else {
        // Not part of a sequence: the sequence so far is an unknown key
        // and the byte is a key of its own.
        state = 0;
        emit_key(0);
        feed(b);
      }
      return;
  }
}

void key_translator::timeout() {
  if (state == 1) {
    emit(0x1b);
  } else if (state >= 2) {
    if (param_len == 0 && state != 4) {
      emit(0x1b);
      emit(intro);
    } else {
      emit_key(0);
    }
  }
  state = 0;
}

// ---------------------------------------------------------------------------
// Output mapping

std::size_t utf8_map(const char* in, std::size_t n, bool* held, char* out) {
  std::size_t o = 0;
  std::size_t i = 0;
  auto put3 = [&](unsigned char a, unsigned char b, unsigned char c) {
    out[o++] = static_cast<char>(a);
    out[o++] = static_cast<char>(b);
    out[o++] = static_cast<char>(c);
  };
  if (*held) {
    *held = false;
    if (n > 0 && static_cast<unsigned char>(in[0]) == 0x40) {
      put3(0xe3, 0x80, 0x80);
      i = 1;
    } else {
      out[o++] = static_cast<char>(0x81);
    }
  }
  for (; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == 0xa5) {
      put3(0xef, 0xbd, 0xa5);  // U+FF65
    } else if (c == 0x81) {
      if (i + 1 == n) {
        *held = true;
      } else if (static_cast<unsigned char>(in[i + 1]) == 0x40) {
        put3(0xe3, 0x80, 0x80);  // U+3000
        i++;
      } else {
        out[o++] = static_cast<char>(c);
      }
    } else {
      out[o++] = static_cast<char>(c);
    }
  }
  return o;
}

// ---------------------------------------------------------------------------
// The terminal

namespace {

constexpr int READ_TIMEOUT = -2;

bool in_tty = false;   // standard input is a terminal: modes and translation
bool out_tty = false;  // standard output is a terminal: reset on the way out
bool utf8_out = false;
bool held_81 = false;
bool restored = false;
bool input_eof = false;

termios user_tio;  // the user's settings, put back on every way out
termios key_tio;   // single keys: no echo, no line editing, Return as 13
termios line_tio;  // typed lines: echoed and edited by the terminal
enum { MODE_USER, MODE_KEY, MODE_LINE } mode = MODE_USER;

volatile sig_atomic_t pending_end_signal = 0;
volatile sig_atomic_t pending_stop = 0;

// Bytes already read from the terminal and not yet used. Key-mode bytes
// (raw) go through the translator; line-mode bytes (cooked) were echoed
// and edited by the terminal. Both are read in the order typed: raw bytes
// are only read while no cooked byte is left, and before a line read all
// raw bytes the terminal holds are taken in first.
unsigned char raw_q[4096];
std::size_t raw_head = 0, raw_len = 0;
unsigned char cooked_q[4096];
std::size_t cooked_head = 0, cooked_len = 0;
key_translator keys;

char out_map[3 * 8192 + 4];

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, p, n);
    if (r > 0) {
      p += r;
      n -= static_cast<std::size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pf{fd, POLLOUT, 0};
      poll(&pf, 1, -1);
    } else {
      return;  // the screen is gone (hang-up, closed pipe): nothing to show it on
    }
  }
}

// Whether the program last hid or showed the text cursor, so that a resume
// after Ctrl-Z can put it back as it was.
bool cursor_hidden = false;

void note_cursor_mode(const char* data, std::size_t n) {
  static const char seq[] = "\x1b[?25";
  const std::size_t len = sizeof seq - 1;
  for (const char* p = data; n >= len + 1;) {
    const void* hit = memmem(p, n - 1, seq, len);
    if (!hit) return;
    const char* q = static_cast<const char*>(hit);
    if (q[len] == 'l') cursor_hidden = true;
    if (q[len] == 'h') cursor_hidden = false;
    n -= static_cast<std::size_t>(q + len - p);
    p = q + len;
  }
}

void screen_write(const char* data, std::size_t n) {
  note_cursor_mode(data, n);
  if (!utf8_out) {
    write_all(STDOUT_FILENO, data, n);
    return;
  }
  // One write per flush (the output buffer holds 8192 bytes). A 0x81 at
  // the very end is held until the next write shows what follows it.
  while (n > 0) {
    std::size_t k = n < 8192 ? n : 8192;
    std::size_t o = utf8_map(data, k, &held_81, out_map);
    if (o) write_all(STDOUT_FILENO, out_map, o);
    data += k;
    n -= k;
  }
}

void release_held() {
  if (!held_81) return;
  std::size_t o = utf8_map(nullptr, 0, &held_81, out_map);
  write_all(STDOUT_FILENO, out_map, o);
}

void set_tio(const termios* t) {
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, t) < 0 && errno == EINTR) {
  }
}

// Takes in every byte the terminal already holds (in key mode), so that
// nothing typed ahead is handed to the line editor after the switch.
void take_typed_ahead() {
  while (raw_len < sizeof raw_q) {
    pollfd pf{STDIN_FILENO, POLLIN, 0};
    if (poll(&pf, 1, 0) <= 0 || !(pf.revents & POLLIN)) return;
    if (raw_head + raw_len == sizeof raw_q) {
      std::memmove(raw_q, raw_q + raw_head, raw_len);
      raw_head = 0;
    }
    ssize_t r = ::read(STDIN_FILENO, raw_q + raw_head + raw_len, sizeof raw_q - raw_head - raw_len);
    if (r <= 0) return;
    raw_len += static_cast<std::size_t>(r);
  }
}

void set_mode_raw(int m) {
  if (!in_tty || mode == m) return;
  // On the way out the keys typed after the last read are left in the
  // terminal for the shell, as DOS left them for the command prompt.
  if (mode == MODE_KEY && !restored) take_typed_ahead();
  set_tio(m == MODE_KEY ? &key_tio : m == MODE_LINE ? &line_tio : &user_tio);
  mode = static_cast<decltype(mode)>(m);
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

void set_mode(int m) {
  if (m == MODE_USER) {
    set_user_mode();
    return;
  }
  set_mode_raw(m);
}

void reset_screen() {
  release_held();
  if (out_tty) write_all(STDOUT_FILENO, "\x1b[0m\x1b[>5l\x1b[?25h", 15);
}

void restore_terminal() {
  if (restored) return;
  restored = true;
  reset_screen();
  set_mode(MODE_USER);
}

void on_signal(int sig) {
  if (sig == SIGTSTP)
    pending_stop = 1;
  else
    pending_end_signal = sig;
}

void catch_signal(int sig) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait for input ends at once
  sigaction(sig, &sa, nullptr);
}

// Ctrl-Z: the terminal is handed back as the user had it, the program
// stops, and on resume the key or line mode is set up again.
void suspend() {
  pending_stop = 0;
  term_flush();
  int was = mode;
  bool hidden = cursor_hidden;
  if (out_tty) write_all(STDOUT_FILENO, "\x1b" "7", 2);  // cursor place and attributes
  reset_screen();
  set_mode(MODE_USER);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  catch_signal(SIGTSTP);
  set_mode(was);
  // The menus write in place, so the cursor goes back where it was; the
  // next menu drawn puts the whole screen right again.
  if (out_tty) {
    write_all(STDOUT_FILENO, "\x1b" "8", 2);
    if (hidden) write_all(STDOUT_FILENO, "\x1b[>5h\x1b[?25l", 11);
  }
}

// Signals take effect here, at a keyboard or line read.
void act_on_signals() {
  if (pending_end_signal) term_end(128 + pending_end_signal);
  if (pending_stop) suspend();
}

// Waits for bytes on standard input: >0 bytes read, 0 at the end of
// input, READ_TIMEOUT when timeout_ms (if >= 0) passed without any.
int read_some(unsigned char* buf, std::size_t room, int timeout_ms) {
  // The signals that end or stop the program are held back from the last
  // look at the flags until the wait has begun, so one that comes in
  // between still ends the wait at once instead of at the next key.
  sigset_t caught, old;
  sigemptyset(&caught);
  static const int caught_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
  for (int sig : caught_signals) sigaddset(&caught, sig);
  for (;;) {
    act_on_signals();
    sigprocmask(SIG_BLOCK, &caught, &old);
    if (pending_end_signal || pending_stop) {
      sigprocmask(SIG_SETMASK, &old, nullptr);
      continue;
    }
    pollfd pf{STDIN_FILENO, POLLIN, 0};
    timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int p = ppoll(&pf, 1, timeout_ms < 0 ? nullptr : &ts, &old);
    int err = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (p < 0) {
      if (err == EINTR) continue;
      return 0;
    }
    if (p == 0) return READ_TIMEOUT;
    ssize_t r = ::read(STDIN_FILENO, buf, room);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return r < 0 ? 0 : static_cast<int>(r);
  }
}

int pop_cooked() {
  unsigned char b = cooked_q[cooked_head++];
  if (--cooked_len == 0) cooked_head = 0;
  return b;
}

int pop_raw() {
  unsigned char b = raw_q[raw_head++];
  if (--raw_len == 0) raw_head = 0;
  return b;
}

// The next raw key byte, waiting at most timeout_ms (-1: for ever).
int next_raw(int timeout_ms) {
  if (raw_len == 0) {
    if (input_eof) return TERM_EOF;
    int r = read_some(raw_q, sizeof raw_q, timeout_ms);
    if (r == READ_TIMEOUT) return READ_TIMEOUT;
    if (r == 0) {
      input_eof = true;
      return TERM_EOF;
    }
    raw_head = 0;
    raw_len = static_cast<std::size_t>(r);
  }
  return pop_raw();
}

// A typed-ahead key byte handed to a line read: shown as the terminal
// would have echoed it, Return ending the line.
int raw_as_line_byte(int b) {
  if (b == '\r') b = '\n';
  if (b == '\n' || (b >= 0x20 && b != 0x7f)) {
    char c = static_cast<char>(b);
    term_write(&c, 1);
    term_flush();
  }
  return b;
}

struct linux_term : term_backend {
  void write(const char* data, std::size_t n) override { screen_write(data, n); }

  void prepare_read(bool line) override {
    if (!line) {
      set_mode(MODE_KEY);
    } else if (!cooked_len && !raw_len && !keys.ready() && !keys.pending()) {
      set_mode(MODE_LINE);
    }
  }

  int key_read() override {
    act_on_signals();
    if (cooked_len) return pop_cooked();
    if (!in_tty) return plain_read();
    set_mode(MODE_KEY);
    for (;;) {
      if (keys.ready()) return keys.take();
      int b = next_raw(keys.pending() ? KEY_SEQ_TIMEOUT_MS : -1);
      if (b == READ_TIMEOUT) {
        keys.timeout();
      } else if (b == TERM_EOF) {
        if (!keys.pending()) return TERM_EOF;
        keys.timeout();
      } else {
        keys.feed(static_cast<unsigned char>(b));
      }
    }
  }

  bool key_ready() override {
    act_on_signals();
    // A begun sequence (the second of two ESCs) is finished by key_read
    // within the sequence timeout.
    if (cooked_len || raw_len || keys.ready() || keys.pending() || input_eof) return true;
    if (in_tty) set_mode(MODE_KEY);
    pollfd pf{STDIN_FILENO, POLLIN, 0};
    return poll(&pf, 1, 0) > 0;
  }

  int line_read() override {
    act_on_signals();
    if (!in_tty) return plain_read();
    for (;;) {
      if (cooked_len) {
        int c = pop_cooked();
        // A finished line hands the keyboard back to single keys at once,
        // so keys typed ahead of the next read are not echoed over the
        // screen (as on the DOS console, which echoed only while a line
        // was being read).
        if (c == '\n' && !cooked_len && mode == MODE_LINE) set_mode(MODE_KEY);
        return c;
      }
      // Keys typed ahead while single keys were read come first.
      if (keys.ready()) return raw_as_line_byte(keys.take());
      if (raw_len) {
        keys.feed(static_cast<unsigned char>(pop_raw()));
        continue;
      }
      if (keys.pending()) {
        keys.timeout();
        continue;
      }
      if (input_eof) return TERM_EOF;
      if (mode != MODE_LINE) {
        set_mode(MODE_LINE);  // takes in what the terminal still holds
        continue;
      }
      int r = read_some(cooked_q, sizeof cooked_q, -1);
      if (r <= 0) {
        input_eof = true;
        return TERM_EOF;
      }
      cooked_head = 0;
      cooked_len = static_cast<std::size_t>(r);
    }
  }

  [[noreturn]] void end(int status) override {
    restore_terminal();
    std::exit(status);
  }

  // Standard input that is not a terminal: its bytes as they are.
  int plain_read() {
    if (cooked_len) return pop_cooked();
    if (input_eof) return TERM_EOF;
    int r = read_some(cooked_q, sizeof cooked_q, -1);
    if (r <= 0) {
      input_eof = true;
      return TERM_EOF;
    }
    cooked_head = 0;
    cooked_len = static_cast<std::size_t>(r);
    return pop_cooked();
  }
};

linux_term the_terminal;

void at_exit_restore() {
  if (term_current() == &the_terminal) term_flush();
  restore_terminal();
}

void check_screen_size() {
  winsize ws;
  int fd = out_tty ? STDOUT_FILENO : STDIN_FILENO;
  if (ioctl(fd, TIOCGWINSZ, &ws) < 0 || ws.ws_col == 0 || ws.ws_row == 0) return;
  if (ws.ws_col >= 80 && ws.ws_row >= 25) return;
  std::fprintf(stderr, "%s: this terminal is %u x %u; the screens need 80 x 25.\n", program_invocation_short_name,
               static_cast<unsigned>(ws.ws_col), static_cast<unsigned>(ws.ws_row));
  std::fflush(stderr);
  // Long enough to be read before the first screen clears it.
  if (isatty(STDERR_FILENO)) {
    timespec ts{2, 0};
    while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

void term_linux_start() {
  char old_locale[64] = "C";
  if (const char* l = std::setlocale(LC_CTYPE, nullptr)) std::snprintf(old_locale, sizeof old_locale, "%s", l);
  if (std::setlocale(LC_CTYPE, "")) utf8_out = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, old_locale);

  out_tty = isatty(STDOUT_FILENO);
  in_tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &user_tio) == 0;
  if (in_tty) {
    key_tio = user_tio;
    key_tio.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    key_tio.c_lflag |= ISIG;
    key_tio.c_iflag &= ~(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    key_tio.c_cc[VMIN] = 1;
    key_tio.c_cc[VTIME] = 0;
    line_tio = user_tio;
    line_tio.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
    line_tio.c_iflag |= ICRNL;
    line_tio.c_iflag &= ~(INLCR | IGNCR);
    catch_signal(SIGTSTP);
  }
  catch_signal(SIGINT);
  catch_signal(SIGQUIT);  // Ctrl-\ would otherwise leave the terminal in key mode
  catch_signal(SIGTERM);
  catch_signal(SIGHUP);
  signal(SIGPIPE, SIG_IGN);
  std::atexit(at_exit_restore);
  term_use(&the_terminal);
  if (in_tty || out_tty) check_screen_size();
}
