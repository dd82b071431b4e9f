/*
 * Plays a terminal from memory: installed as the current one while it lives, it hands out input
 * byte by byte and gathers what is written in output until take() empties it.
 */
#include "testsupport/term_script.h"

#include <cstdio>
#include <cstdlib>

// The length is given because the leading zero byte would otherwise end the string at once.
const std::string KS_UP("\0\x48", 2);
const std::string KS_DOWN("\0\x50", 2);
const std::string KS_LEFT("\0\x4b", 2);
const std::string KS_RIGHT("\0\x4d", 2);

term_script::term_script() { term_use(this); }

term_script::~term_script() {
  term_flush();
  // Another backend may have been installed since, and that one must stay.
  if (term_current() == this) term_use(nullptr);
}

std::string term_script::take() {
  term_flush();
  std::string s;
  s.swap(output);
  return s;
}

void term_script::write(const char* data, std::size_t n) { output.append(data, n); }

int term_script::key_read() {
  if (pos >= input.size()) return TERM_EOF;
  return static_cast<unsigned char>(input[pos++]);
}

bool term_script::key_ready() { return pos < input.size(); }

int term_script::line_read() { return key_read(); }

void term_script::end(int status) {
  if (!end_expected) {
    std::fprintf(stderr, "scripted input ran out (exit status %d)\n", status);
    std::fflush(stderr);
    std::_Exit(97);
  }
  std::exit(status);
}
