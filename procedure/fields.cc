// Field reading for the hand-made data files.
#include "procedure/fields.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// A DOS end-of-file mark (Ctrl-Z), which DOS editors put at the end of a
// text file; the text ends there.
constexpr int DOS_EOF_MARK = 0x1A;

// The next character, EOF at the end of the file or at the mark. The mark
// is put back, so every later read ends there too.
int field_getc(FILE* fp) {
  int c = std::fgetc(fp);
  if (c == DOS_EOF_MARK) {
    std::ungetc(c, fp);
    return EOF;
  }
  return c;
}

}  // namespace

std::size_t field_read(FILE* fp, char* buf, std::size_t size) {
  int c = field_getc(fp);
  while (c != EOF && std::isspace(c)) c = field_getc(fp);
  std::size_t len = 0;
  while (c != EOF && !std::isspace(c)) {
    if (len + 1 < size) buf[len] = static_cast<char>(c);
    len++;
    c = field_getc(fp);
  }
  if (size > 0) buf[len + 1 < size ? len : size - 1] = '\0';
  return len;
}

namespace {

bool whole_number(const char* text, int base, long lo, long hi, long* value) {
  if (!text[0] || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, base);
  if (errno != 0 || end == text || *end != '\0') return false;
  if (v < lo || v > hi) return false;
  *value = v;
  return true;
}

}  // namespace

bool field_dec16(const char* text, int16_t* value) {
  long v;
  if (!whole_number(text, 10, -32768, 32767, &v)) return false;
  *value = static_cast<int16_t>(v);
  return true;
}

bool field_hex16(const char* text, uint16_t* value) {
  // A sign is no part of a hexadecimal word.
  if (text[0] == '-' || text[0] == '+') return false;
  long v;
  if (!whole_number(text, 16, 0, 0xFFFF, &v)) return false;
  *value = static_cast<uint16_t>(v);
  return true;
}

bool field_hex16_digits(const char* text, uint16_t* value) {
  if (!text[0]) return false;
  for (const char* p = text; *p; p++)
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  return field_hex16(text, value);
}

bool field_float(const char* text, float* value) {
  if (!text[0] || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  float v = std::strtof(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

namespace {

template <typename T>
bool next_number(FILE* fp, T* value, bool (*check)(const char*, T*)) {
  char field[64];
  std::size_t n = field_read(fp, field, sizeof field);
  return n > 0 && n < sizeof field && check(field, value);
}

}  // namespace

bool field_next_float(FILE* fp, float* value) { return next_number(fp, value, field_float); }
bool field_next_hex16(FILE* fp, uint16_t* value) { return next_number(fp, value, field_hex16); }
bool field_next_hex16_digits(FILE* fp, uint16_t* value) { return next_number(fp, value, field_hex16_digits); }
