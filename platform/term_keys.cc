// Key sequences of a Linux terminal as the DOS console's key bytes.
#include "platform/term_keys.h"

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
