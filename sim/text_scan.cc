/*
 * Cuts text into lines, words and numbers by moving the start pointer of a span over bytes it does
 * not own, so a span is usable just as long as its text is. next_setting takes a line with
 * next_line and its key with next_word; callers turn further words into numbers with the word_
 * functions, which write their result only on success.
 */
#include "sim/text_scan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <cstdio>

namespace {

// Shared by all readers: the first problem found in another text overwrites the message an earlier
// `why` points to.
char why_text[128];

bool blank(char c) { return c == ' ' || c == '\t'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

text_span span_of(const char* s) { return text_span{s, s + std::strlen(s)}; }

std::size_t span_len(const text_span& s) { return static_cast<std::size_t>(s.end - s.p); }

bool next_line(text_span& text, text_span& line) {
  if (text.p >= text.end) return false;
  const char* nl = static_cast<const char*>(std::memchr(text.p, '\n', span_len(text)));
  const char* stop = nl ? nl : text.end;
  line = text_span{text.p, stop};
  if (line.end > line.p && line.end[-1] == '\r') --line.end;
  // A final line break opens no further line: "a\n" gives one line, "a\n\n" a second, empty one.
  text.p = nl ? nl + 1 : text.end;
  return true;
}

bool next_word(text_span& line, text_span& word) {
  while (line.p < line.end && blank(*line.p)) ++line.p;
  if (line.p == line.end) return false;
  const char* start = line.p;
  while (line.p < line.end && !blank(*line.p)) ++line.p;
  word = text_span{start, line.p};
  return true;
}

text_span span_trim(text_span s) {
  while (s.p < s.end && blank(*s.p)) ++s.p;
  while (s.end > s.p && blank(s.end[-1])) --s.end;
  return s;
}

bool word_is(const text_span& word, const char* s) {
  std::size_t n = std::strlen(s);
  return span_len(word) == n && std::memcmp(word.p, s, n) == 0;
}

bool span_copy(const text_span& s, char* buf, std::size_t size) {
  std::size_t n = span_len(s);
  if (n >= size) return false;
  std::memcpy(buf, s.p, n);
  buf[n] = 0;
  return true;
}

bool next_setting(text_lines& lines, text_span& key, text_span& rest) {
  text_span line;
  while (next_line(lines.text, line)) {
    // Blank and comment lines count too, so the number matches the file.
    ++lines.number;
    rest = line;
    // A word found is never empty, so its first byte can be read.
    if (next_word(rest, key) && *key.p != '#') return true;
  }
  return false;
}

void line_problem(text_lines& lines, const char* problem) {
  if (lines.all) {
    std::snprintf(why_text, sizeof why_text, "line %d: %s", lines.number, problem);
    lines.why = why_text;
  }
  lines.all = false;
}

bool word_hex(const text_span& word, unsigned long max, unsigned long* v) {
  if (word.p == word.end) return false;
  unsigned long r = 0;
  for (const char* c = word.p; c < word.end; ++c) {
    int d = hex_digit(*c);
    if (d < 0) return false;
    // Tested before multiplying, so r cannot wrap. With max 0xFF, "100" stops at its last digit: r
    // is 16, above 255 / 16 = 15.
    if (r > (max - static_cast<unsigned long>(d)) / 16) return false;
    r = r * 16 + static_cast<unsigned long>(d);
  }
  *v = r;
  return true;
}

bool word_integer(const text_span& word, long long lo, long long hi, long long* v) {
  const char* c = word.p;
  bool negative = c < word.end && *c == '-';
  if (c < word.end && (*c == '-' || *c == '+')) ++c;
  if (c == word.end) return false;
  // Gathered as a negative number, which has the larger range.
  long long r = 0;
  for (; c < word.end; ++c) {
    if (*c < '0' || *c > '9') return false;
    int d = *c - '0';
    // Division rounds toward zero: at r = -922337203685477580 a digit 8 still fits, 9 does not.
    if (r < (-9223372036854775807LL - 1 + d) / 10) return false;
    r = r * 10 - d;
  }
  if (!negative) {
    // The lowest value has no positive counterpart, so negating it would overflow.
    if (r == -9223372036854775807LL - 1) return false;
    r = -r;
  }
  if (r < lo || r > hi) return false;
  *v = r;
  return true;
}

bool word_number(const text_span& word, double* v) {
  char buf[64];
  if (word.p == word.end || !span_copy(word, buf, sizeof buf)) return false;
  char* stop = nullptr;
  double r = std::strtod(buf, &stop);
  // Refuses trailing characters, as in "1.5x", and also "inf", "nan" and overflow such as "1e999".
  if (*stop != 0 || !std::isfinite(r)) return false;
  *v = r;
  return true;
}
