// Operator input: typed lines from the echoed, line-buffered standard
// input, the "Hit any key" wait and the key poll.
#include "console/console.h"

int con_getc() { return term_line_char(); }

namespace {

// Reads up to and including the line feed, storing at most `size` bytes;
// returns how many characters came before the line feed.
std::size_t read_line(char* buffer, std::size_t size) {
  std::size_t got = 0;
  for (;;) {
    int c = con_getc();
    if (c == TERM_EOF) return got;
    if (got < size) buffer[got] = static_cast<char>(c);
    if (c == '\n') return got;
    got++;
  }
}

}  // namespace

void line_get(char* buffer, std::size_t size) { read_line(buffer, size); }

int line_get_flag(char* buffer, std::size_t size) { return read_line(buffer, size) > 0 ? 1 : 0; }

void line_skip() {
  for (;;) {
    int c = con_getc();
    if (c == TERM_EOF || c == '\n') return;
  }
}

int answer_char() {
  int c = con_getc();
  line_skip();
  return c;
}

int wait_any_key() {
  term_puts("\x1b[5;46mHit any key\x1b[m > ");
  for (;;) {
    int c = term_key();
    if (c == TERM_EOF) continue;
    // A cursor or function key is taken whole (its prefix 0 and its second
    // code), so that its second code is not left over as a key for the
    // screen that follows.
    if (c == 0) term_key();
    return c;
  }
}

int key_poll() {
  if (!term_key_ready()) return 0;
  int c = term_key();
  return c == TERM_EOF ? 0 : c;
}
