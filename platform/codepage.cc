// Code-page bytes for a UTF-8 terminal.
#include "platform/codepage.h"

#include <cstring>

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

namespace {

// The length of the well-formed UTF-8 character at p (at most n bytes
// there), 0 when none starts there. A C1 control (U+0080 to U+009F) counts
// as none, and so does a character with a byte the code-page mapping
// would rewrite (0x81, 0xA5).
std::size_t utf8_char_at(const unsigned char* p, std::size_t n) {
  std::size_t len = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                    : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  for (std::size_t i = 1; i < len; i++)
    if ((p[i] & 0xC0) != 0x80 || p[i] == 0x81 || p[i] == 0xA5) return 0;
  if (p[0] == 0xC2 && p[1] < 0xA0) return 0;                       // C1 controls
  if (p[0] == 0xE0 && p[1] < 0xA0) return 0;                       // overlong
  if (p[0] == 0xED && p[1] >= 0xA0) return 0;                      // surrogates
  if (p[0] == 0xF0 && p[1] < 0x90) return 0;                       // overlong
  if (p[0] == 0xF4 && p[1] >= 0x90) return 0;                      // beyond U+10FFFF
  return len;
}

}  // namespace

std::size_t name_for_screen(const char* name, bool utf8, char* out, std::size_t size) {
  if (size == 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  std::size_t n = std::strlen(name);
  std::size_t o = 0;
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    std::size_t take = 1;
    bool shown = c >= 0x20 && c != 0x7f;
    if (c >= 0x80) {
      if (!utf8) {
        shown = c >= 0xA0;
      } else if (c == 0xA5) {
        shown = true;  // the code page's middle dot
      } else if (c == 0x81 && i + 1 < n && p[i + 1] == 0x40) {
        take = 2;  // the code page's full-width blank
      } else if (std::size_t len = utf8_char_at(p + i, n - i)) {
        take = len;
      } else {
        shown = false;
      }
    }
    if (!shown) take = 1;
    std::size_t put = shown ? take : 1;
    if (o + put >= size) break;
    if (shown)
      for (std::size_t k = 0; k < take; k++) out[o++] = static_cast<char>(p[i + k]);
    else
      out[o++] = '?';
    i += take;
  }
  out[o] = '\0';
  return o;
}
