// Code-page bytes for a UTF-8 terminal.
#include "platform/codepage.h"

std::size_t utf8_map(const char* in, std::size_t n, bool* held, char* out) {
  std::size_t o = 0;
  std::size_t i = 0;
  auto put3 = [&](unsigned char a, unsigned char b, unsigned char c) {
    out[o++] = static_cast<char>(a);
    out[o++] = static_cast<char>(b);
    out[o++] = static_cast<char>(c);
  };
  // A held 0x81 is settled first: a leading 0x40 completes the pair and is consumed, while
  // anything else, or n == 0, lets it out alone.
  if (*held) {
    *held = false;
    if (n > 0 && static_cast<unsigned char>(in[0]) == 0x40) {
      put3(0xe3, 0x80, 0x80);
      i = 1;
    } else {
      // This byte is the extra 1 in 3 * n + 1; in[0] stays for the loop.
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
        // The next byte is examined afresh, so 81 81 40 gives 81, then the blank.
        out[o++] = static_cast<char>(c);
      }
    } else {
      out[o++] = static_cast<char>(c);
    }
  }
  return o;
}
