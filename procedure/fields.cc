// Field reading for the hand-made data files.
#include "procedure/fields.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

bool is_space(int c) { return c != EOF && std::isspace(c); }

// The first character after white space.
int skip_space(FILE* fp) {
  int c = field_getc(fp);
  while (is_space(c)) c = field_getc(fp);
  return c;
}

// A number is read one character at a time as long as what was read can
// still begin a number. Where the characters after the last complete
// number turn out not to make one ("1e+" before a letter, "0x" before a
// blank), the file goes back to the end of that number; the character
// that ended the run is always put back.
struct number_run {
  FILE* fp;
  long start;      // position of the run's first character, -1 if unknown
  long length;     // characters taken so far
  long complete;   // length of the longest complete number in the run
};

void run_start(number_run* r, FILE* fp, int first) {
  r->fp = fp;
  r->length = 0;
  r->complete = 0;
  if (first != EOF) std::ungetc(first, fp);
  r->start = std::ftell(fp);
}

int run_peek(number_run* r) {
  int c = field_getc(r->fp);
  if (c != EOF) std::ungetc(c, r->fp);
  return c;
}

void run_take(number_run* r) {
  field_getc(r->fp);
  r->length++;
}

void run_mark_complete(number_run* r) { r->complete = r->length; }

// Leaves the file just after the longest complete number; true when there
// was one.
bool run_end(number_run* r) {
  if (r->length != r->complete && r->start >= 0) std::fseek(r->fp, r->start + r->complete, SEEK_SET);
  return r->complete > 0;
}

int digit_value(int c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct integer_read {
  bool negative;
  uint64_t magnitude;  // held at UINT64_MAX once larger
  uint16_t low16;      // the magnitude's low 16 bits
};

bool scan_integer(FILE* fp, int base, integer_read* out) {
  number_run r;
  run_start(&r, fp, skip_space(fp));
  out->negative = false;
  out->magnitude = 0;
  out->low16 = 0;
  int c = run_peek(&r);
  if (c == '+' || c == '-') {
    out->negative = c == '-';
    run_take(&r);
    c = run_peek(&r);
  }
  if (base == 16 && c == '0') {
    run_take(&r);
    run_mark_complete(&r);  // "0" alone is a number
    c = run_peek(&r);
    if (c == 'x' || c == 'X') {
      run_take(&r);
      c = run_peek(&r);
    }
  }
  for (int d; (d = digit_value(c, base)) >= 0; c = run_peek(&r)) {
    run_take(&r);
    run_mark_complete(&r);
    uint64_t b = static_cast<uint64_t>(base);
    if (out->magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / b)
      out->magnitude = UINT64_MAX;
    else
      out->magnitude = out->magnitude * b + static_cast<uint64_t>(d);
    out->low16 = static_cast<uint16_t>(out->low16 * base + d);
  }
  return run_end(&r);
}

// Significant digits kept of a floating-point number; the digits beyond
// only matter as "some were not zero", which one more digit keeps.
constexpr int FLOAT_DIGITS = 160;
// Exponents are held within this; beyond it every float is 0 or infinite.
constexpr long EXPONENT_LIMIT = 100000;

long add_held(long a, long b) {
  long s = a + b;
  if (s > EXPONENT_LIMIT) return EXPONENT_LIMIT;
  if (s < -EXPONENT_LIMIT) return -EXPONENT_LIMIT;
  return s;
}

}  // namespace

std::size_t field_read(FILE* fp, char* buf, std::size_t size) {
  int c = skip_space(fp);
  std::size_t len = 0;
  while (c != EOF && !std::isspace(c)) {
    if (len + 1 < size) buf[len] = static_cast<char>(c);
    len++;
    c = field_getc(fp);
  }
  if (size > 0) buf[len + 1 < size ? len : size - 1] = '\0';
  return len;
}

std::size_t field_read_name(FILE* fp, char* buf, std::size_t size) {
  std::size_t len = field_read(fp, buf, size);
  if (size > 0 && len >= size) buf[0] = '\0';
  return len;
}

bool field_at_end(FILE* fp) {
  int c = skip_space(fp);
  if (c == EOF) return true;
  std::ungetc(c, fp);
  return false;
}

void field_skip_word(FILE* fp) {
  int c = field_getc(fp);
  while (c != EOF && !std::isspace(c)) c = field_getc(fp);
  if (c != EOF) std::ungetc(c, fp);
}

bool field_scan_float(FILE* fp, float* value) {
  number_run r;
  run_start(&r, fp, skip_space(fp));
  bool negative = false;
  int c = run_peek(&r);
  if (c == '+' || c == '-') {
    negative = c == '-';
    run_take(&r);
    c = run_peek(&r);
  }

  // The stations' conversion knew no "inf", "nan" or hexadecimal
  // floats: a letter is no number, and "0x1p3" is the number 0.
  // The value is 0.DIGITS x 10^point: leading zeros are not kept, so a
  // number may have any amount of them.
  char digits[FLOAT_DIGITS + 2];
  int kept = 0;
  bool dropped_nonzero = false;
  long point = 0;
  bool any_digit = false;
  bool in_fraction = false;
  for (;; c = run_peek(&r)) {
    if (c == '.' && !in_fraction) {
      in_fraction = true;
      run_take(&r);
      if (any_digit) run_mark_complete(&r);  // "60." is 60
      continue;
    }
    if (c == EOF || !std::isdigit(c)) break;
    run_take(&r);
    run_mark_complete(&r);
    any_digit = true;
    bool significant = kept > 0 || dropped_nonzero || c != '0';
    if (!significant) {
      if (in_fraction) point = add_held(point, -1);
      continue;
    }
    if (!in_fraction) point = add_held(point, 1);
    if (kept < FLOAT_DIGITS)
      digits[kept++] = static_cast<char>(c);
    else if (c != '0')
      dropped_nonzero = true;
  }
  if (!any_digit) {
    run_end(&r);
    return false;
  }

  if (c == 'e' || c == 'E') {
    run_take(&r);
    c = run_peek(&r);
    bool exp_negative = false;
    if (c == '+' || c == '-') {
      exp_negative = c == '-';
      run_take(&r);
      c = run_peek(&r);
    }
    long exponent = 0;
    bool exp_digits = false;
    for (; c != EOF && std::isdigit(c); c = run_peek(&r)) {
      run_take(&r);
      exp_digits = true;
      exponent = add_held(exponent * 10 > EXPONENT_LIMIT ? EXPONENT_LIMIT : exponent * 10, c - '0');
    }
    if (exp_digits) {
      run_mark_complete(&r);
      point = add_held(point, exp_negative ? -exponent : exponent);
    }
  }
  run_end(&r);

  if (dropped_nonzero) digits[kept++] = '1';
  digits[kept] = '\0';
  if (kept == 0) {
    *value = negative ? -0.0f : 0.0f;
    return true;
  }
  char text[FLOAT_DIGITS + 32];
  std::snprintf(text, sizeof text, "%s0.%se%ld", negative ? "-" : "", digits, point);
  errno = 0;
  float v = std::strtof(text, nullptr);
  // Too large for a float is refused; too small becomes 0 or a tiny float.
  if (errno == ERANGE && std::isinf(v)) return false;
  *value = v;
  return true;
}

bool field_scan_dec16(FILE* fp, int16_t* value) {
  integer_read n;
  if (!scan_integer(fp, 10, &n)) return false;
  if (n.magnitude > (n.negative ? 32768u : 32767u)) return false;
  long v = static_cast<long>(n.magnitude);
  *value = static_cast<int16_t>(n.negative ? -v : v);
  return true;
}

bool field_scan_dec16_wrapped(FILE* fp, int16_t* value) {
  integer_read n;
  if (!scan_integer(fp, 10, &n)) return false;
  uint16_t bits = n.negative ? static_cast<uint16_t>(0u - n.low16) : n.low16;
  *value = static_cast<int16_t>(bits);
  return true;
}

bool field_scan_hex16(FILE* fp, uint16_t* value) {
  integer_read n;
  if (!scan_integer(fp, 16, &n)) return false;
  if (n.magnitude > 0xFFFF) return false;
  *value = n.negative ? static_cast<uint16_t>(0u - n.low16) : n.low16;
  return true;
}

bool field_scan_hex_dropped(FILE* fp) {
  integer_read n;
  return scan_integer(fp, 16, &n);
}
