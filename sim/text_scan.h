// Reading the simulator's small text files (the state file, the control
// file) and monsim's arguments straight from their bytes: lines, words
// and numbers, never past the end of the text and never relying on a
// terminating NUL, so any bytes at all can be handed in.
#pragma once
#include <cstddef>
#include <cstdint>

struct text_span {
  const char* p;
  const char* end;
};

text_span span_of(const char* s);  // a NUL-terminated string
std::size_t span_len(const text_span& s);

// The next line of `text`, without its line break (LF or CR LF); false at
// the end of the text.
bool next_line(text_span& text, text_span& line);
// Skips blanks and tabs, then the next word up to a blank or tab; false
// when the line holds no further word.
bool next_word(text_span& line, text_span& word);
// What is left of the line after leading blanks and tabs, with trailing
// ones cut off.
text_span span_trim(text_span s);
bool word_is(const text_span& word, const char* s);
// Copies the span into `buf` (NUL-terminated); false when it does not fit.
bool span_copy(const text_span& s, char* buf, std::size_t size);

// The setting lines of a text: each call of next_setting gives the next
// line that holds a word not starting with '#', its first word in `key`
// and the rest of it in `rest`; false at the end. A reader marks a line it
// cannot use with line_problem; `why` then names the first such line
// ("line N: ...", valid until the next text is read) and `all` is false.
struct text_lines {
  text_span text;
  int number = 0;
  bool all = true;
  const char* why = nullptr;
};
bool next_setting(text_lines& lines, text_span& key, text_span& rest);
void line_problem(text_lines& lines, const char* problem);

// Whole-word numbers; each is false for anything else.
// Hexadecimal digits only, at most `max`.
bool word_hex(const text_span& word, unsigned long max, unsigned long* v);
// An optionally signed decimal integer within lo to hi.
bool word_integer(const text_span& word, long long lo, long long hi, long long* v);
// A finite decimal number, as strtod reads it.
bool word_number(const text_span& word, double* v);
