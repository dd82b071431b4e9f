// The real terminal: keys and lines from the operator's terminal (or plain
// bytes from a piped standard input), the screen on standard output.
#pragma once
#include <cstddef>

// Installs the Linux terminal as the backend (term_use). Called once at the
// start of main(). The user's terminal settings are restored on every way
// out: the normal end, the end of input, exit(), and SIGINT (Ctrl-C),
// SIGQUIT, SIGTERM and SIGHUP, which end the program with status 128 +
// signal at its next keyboard or line read (at once if it is waiting
// there). Ctrl-Z suspends cleanly at the same points: the terminal is
// handed back as the user had it and set up again on resume.
void term_linux_start();

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the ESC key.
constexpr int KEY_SEQ_TIMEOUT_MS = 50;

// Turns the bytes a Linux terminal sends for keys into the DOS console's
// key bytes: the cursor keys (ESC [ A and ESC O A forms, with or without
// modifiers) become 0 72, 0 80, 0 77, 0 75; other function and editing keys
// become 0 and a code key_get drops (the DOS scan code where there is one);
// DEL (0x7F) becomes 8; a typed NUL becomes 0 0; a lone ESC stays ESC.
struct key_translator {
  // Feeds one byte. Call only when ready() is false.
  void feed(unsigned char b);
  // No further byte came within KEY_SEQ_TIMEOUT_MS: finishes a pending
  // sequence (a lone ESC comes out as ESC).
  void timeout();
  // A sequence is begun but not finished.
  bool pending() const { return state != 0; }
  // Translated bytes waiting to be taken.
  bool ready() const { return out_pos < out_len; }
  unsigned char take() { return out[out_pos++]; }

  int state = 0;  // 0 none, 1 after ESC, 2 in ESC [, 3 in ESC O, 4 in ESC [ [
  unsigned char intro = 0;
  unsigned char params[16] = {};
  int param_len = 0;
  unsigned char out[8] = {};
  int out_len = 0;
  int out_pos = 0;

 private:
  void emit(unsigned char b);
  void emit_key(unsigned char code);
  void finish(unsigned char final_byte);
};

// Rewrites the station's Japanese code-page bytes for a UTF-8 terminal:
// 0xA5 (middle dot) as U+FF65, the pair 0x81 0x40 (full-width blank) as
// U+3000; every other byte as it is. A 0x81 at the end of `in` is held
// back (*held set) until the next call shows whether 0x40 follows; pass
// in == nullptr, n == 0 to let a held byte go. Returns the bytes written
// to `out`, which must have room for 3 * n + 1.
std::size_t utf8_map(const char* in, std::size_t n, bool* held, char* out);
