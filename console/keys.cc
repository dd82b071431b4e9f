// key_get: keys as the DOS console delivered them, cursor keys mapped.
#include "console/console.h"

namespace {

// The next raw key byte. At the end of input the terminal returns TERM_EOF
// once and ends the program at the next read, so a caller that simply reads
// again never spins.
int raw_key() { return term_key(); }

}  // namespace

int16_t key_get() {
  for (;;) {
    int c = raw_key();
    if (c == TERM_EOF) continue;
    if (c == 27) {
      int d = raw_key();
      if (d == 27) return KEY_ESC;
      switch (d) {
        case '<': return KEY_LEFT;
        case '>': return KEY_RIGHT;
        case '^': return KEY_UP;
        case '_': return KEY_DOWN;
        default: continue;  // any other pair is dropped
      }
    }
    if (c == 0) {
      int d = raw_key();
      switch (d) {
        case 72: case 11: return KEY_UP;
        case 80: case 10: return KEY_DOWN;
        case 75: case 8: return KEY_LEFT;
        case 77: case 12: return KEY_RIGHT;
        default: continue;  // function keys, Home, End, ...
      }
    }
    return static_cast<int16_t>(c);
  }
}
