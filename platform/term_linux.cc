// The Linux terminal behind the console: raw unechoed key reads, typed
// answers edited and echoed here, and the screen output. Key sequences are
// translated in term_keys.cc, code-page bytes mapped in codepage.cc, and
// the terminal's modes and signals kept in term_modes.cc.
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

#include "platform/codepage.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/pause.h"
#include "platform/term.h"
#include "platform/term_keys.h"
#include "platform/term_modes.h"
#include "platform/write_all.h"

namespace {

constexpr int READ_TIMEOUT = -2;

bool utf8_out = false;
bool held_81 = false;
bool input_eof = false;

// Bytes already read from the terminal and not yet used (raw), which go
// through the translator, and the typed answer being handed out (cooked):
// the line the operator finished with Return, or piped input as it came.
unsigned char raw_q[4096];
std::size_t raw_head = 0, raw_len = 0;
unsigned char cooked_q[4096];
std::size_t cooked_head = 0, cooked_len = 0;
key_translator keys;
// The last key byte handed out was the 0 before a cursor or function
// key's code.
bool after_prefix = false;

constexpr unsigned char CTRL_L = 0x0c;
constexpr unsigned char CTRL_U = 0x15;
constexpr unsigned char CTRL_W = 0x17;
constexpr unsigned char CTRL_D = 0x04;

char out_map[3 * 8192 + 4];

void screen_write(const char* data, std::size_t n) {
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

// The end of standard input. On a terminal that has hung up it is the
// hang-up, whose SIGHUP follows a moment later: the program ends by it.
int end_of_input() {
  if (term_hung_up()) term_end_signal(SIGHUP);
  return 0;
}

// Waits for bytes on standard input: >0 bytes read, 0 at the end of
// input, READ_TIMEOUT when timeout_ms (if >= 0) passed without any.
int read_some(unsigned char* buf, std::size_t room, int timeout_ms) {
  for (;;) {
    int p = term_wait_input(timeout_ms);
    if (p < 0) return end_of_input();
    if (p == 0) return READ_TIMEOUT;
    ssize_t r = ::read(STDIN_FILENO, buf, room);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return r <= 0 ? end_of_input() : static_cast<int>(r);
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

// The next translated key byte, waiting for it; TERM_EOF at the end of
// input.
int next_key() {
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

bool is_key(unsigned char b, unsigned char fixed, int setting) {
  unsigned char own = term_user_char(setting);
  return b == fixed || (own != 0 && b == own);
}

void echo(const char* text) {
  term_puts(text);
  term_flush();
}

bool is_blank(unsigned char b) { return b == ' ' || b == '\t'; }

// Takes the last character (all bytes of a UTF-8 one) off the answer and
// off the screen.
void erase_char(std::size_t* len) {
  if (*len == 0) return;
  do --*len;
  while (utf8_out && *len > 0 && (cooked_q[*len] & 0xC0) == 0x80);
  term_puts("\b \b");
}

// Reads one typed answer in key mode, echoing it: printable characters
// and TAB are kept, Backspace, the kill key (Ctrl-U) and the word-erase key
// (Ctrl-W) edit, Return (or a line feed) ends it, Ctrl-L paints the
// screen again, and cursor and function keys, ESC and other controls are
// dropped. The answer and its line feed are left in cooked_q. False at
// the end of input: the end-of-file key (Ctrl-D) on an empty answer, or
// input that ends before any character.
bool edit_line() {
  term_mode_set(MODE_KEY);
  std::size_t len = 0;
  bool prefix = false;
  for (;;) {
    int k = next_key();
    if (k == TERM_EOF) {
      if (len == 0) return false;
      cooked_head = 0;
      cooked_len = len;  // what was typed, with no line feed after it
      return true;
    }
    unsigned char b = static_cast<unsigned char>(k);
    if (prefix) {
      prefix = false;  // the code of a cursor or function key
      continue;
    }
    if (b == 0) {
      prefix = true;
      continue;
    }
    if (b == '\r' || b == '\n') {
      cooked_q[len++] = '\n';
      cooked_head = 0;
      cooked_len = len;
      echo("\n");
      return true;
    }
    if (b == 8) {
      erase_char(&len);
    } else if (is_key(b, CTRL_U, VKILL)) {
      while (len > 0) erase_char(&len);
    } else if (is_key(b, CTRL_W, VWERASE)) {
      while (len > 0 && is_blank(cooked_q[len - 1])) erase_char(&len);
      while (len > 0 && !is_blank(cooked_q[len - 1])) erase_char(&len);
    } else if (is_key(b, CTRL_D, VEOF)) {
      if (len == 0) {
        input_eof = true;
        return false;
      }
    } else if (b == CTRL_L) {
      term_repaint();
    } else if (b == '\t' && len < sizeof cooked_q - 1) {
      // A TAB stays in the answer, where it separates as a blank does;
      // it is shown as a blank, which Backspace takes off again.
      cooked_q[len++] = b;
      term_putc(' ');
    } else if (b >= 0x20 && b != 0x7f && len < sizeof cooked_q - 1) {
      cooked_q[len++] = b;
      char c = static_cast<char>(b);
      term_write(&c, 1);
    }
    term_flush();
  }
}

struct linux_term : term_backend {
  void write(const char* data, std::size_t n) override { screen_write(data, n); }

  void poll_signals() override { term_act_on_signals(); }

  // Key reads and typed answers alike find the keyboard giving single
  // keys, so nothing typed ahead is echoed or edited by the terminal.
  void prepare_read(bool line) override {
    (void)line;
    term_mode_set(MODE_KEY);
  }

  int key_read() override {
    term_act_on_signals();
    if (cooked_len) return pop_cooked();
    if (!term_in_tty()) return plain_read();
    term_mode_set(MODE_KEY);
    for (;;) {
      int b = next_key();
      if (b == TERM_EOF) return b;
      bool code = after_prefix;
      after_prefix = !code && b == 0;
      if (code) return b;
      // Ctrl-L paints the screen again and is no key of the programs.
      if (b == CTRL_L) {
        term_repaint();
        continue;
      }
      // A Return typed while the terminal was still as the user had it (at
      // the start, on a resume) comes as a line feed: it is a Return.
      if (b == '\n') return '\r';
      return b;
    }
  }

  bool key_ready() override {
    term_act_on_signals();
    if (cooked_len || input_eof) return true;
    if (!term_in_tty()) {
      pollfd pf{STDIN_FILENO, POLLIN, 0};
      return poll(&pf, 1, 0) > 0;
    }
    term_mode_set(MODE_KEY);
    for (;;) {
      if (keys.ready()) {
        // A Ctrl-L is acted on here, so that it never stands for a key.
        if (!after_prefix && keys.peek() == CTRL_L) {
          keys.take();
          term_repaint();
          continue;
        }
        return true;
      }
      // A begun sequence (the second of two ESCs) is finished by key_read
      // within the sequence timeout.
      if (keys.pending()) return true;
      if (raw_len == 0) take_typed_ahead();
      if (raw_len == 0) {
        pollfd pf{STDIN_FILENO, POLLIN, 0};
        return poll(&pf, 1, 0) > 0;  // the end of input, for key_read to meet
      }
      keys.feed(static_cast<unsigned char>(pop_raw()));
    }
  }

  int line_read() override {
    term_act_on_signals();
    if (!term_in_tty()) return plain_read();
    if (!cooked_len && (input_eof || !edit_line())) return TERM_EOF;
    return pop_cooked();
  }

  [[noreturn]] void end(int status) override {
    leave(term_input_over());
    std::exit(status);
  }

  [[noreturn]] void end_signal(int sig) override {
    leave(true);
    term_die_of(sig);
  }

  // The terminal as it was found (the screen cleared when the program
  // did not end by its own choice), then the closing line.
  void leave(bool clear) {
    term_restore(clear);
    const char* note = term_end_note_shown();
    write_all(STDOUT_FILENO, note, std::strlen(note));
  }

  // Standard input that is not a terminal: its bytes as they are.
  int plain_read() {
    if (cooked_len) return pop_cooked();
    if (input_eof || !refill_cooked()) return TERM_EOF;
    return pop_cooked();
  }

  // Waits for the next bytes of a line (or of piped input); false at the
  // end of input, which is remembered.
  bool refill_cooked() {
    int r = read_some(cooked_q, sizeof cooked_q, -1);
    if (r <= 0) {
      input_eof = true;
      return false;
    }
    cooked_head = 0;
    cooked_len = static_cast<std::size_t>(r);
    return true;
  }
};

linux_term the_terminal;

void at_exit_restore() {
  if (term_current() == &the_terminal) term_flush();
  term_restore();
}

void check_screen_size() {
  winsize ws;
  int fd = term_out_tty() ? STDOUT_FILENO : STDIN_FILENO;
  if (ioctl(fd, TIOCGWINSZ, &ws) < 0 || ws.ws_col == 0 || ws.ws_row == 0) return;
  if (ws.ws_col >= 80 && ws.ws_row >= 25) return;
  const char* name = ttyname(fd);
  platform_error(name ? name : "terminal", "this terminal is %u x %u; the screens need 80 x 25.",
                 static_cast<unsigned>(ws.ws_col), static_cast<unsigned>(ws.ws_row));
  // Long enough to be read before the first screen clears it; Ctrl-C
  // still ends the program at once.
  if (isatty(STDERR_FILENO)) pause_until(clock_ns() + 2000000000LL);
}

}  // namespace

void term_linux_start() {
  char old_locale[64] = "C";
  if (const char* l = std::setlocale(LC_CTYPE, nullptr)) std::snprintf(old_locale, sizeof old_locale, "%s", l);
  if (std::setlocale(LC_CTYPE, "")) utf8_out = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, old_locale);

  term_modes_start(take_typed_ahead, release_held);
  std::atexit(at_exit_restore);
  term_use(&the_terminal);
  term_screen_start(utf8_out);
  if (term_in_tty() || term_out_tty()) check_screen_size();
}
