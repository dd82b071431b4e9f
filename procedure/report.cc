// Reports that wait for the operator's Return.
#include "procedure/report.h"

#include <cstdarg>
#include <cstdio>

#include "console/console.h"

void report_wait(const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  // Text beyond 255 characters is cut off, the last byte of the buffer being kept for the
  // terminating null.
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  term_puts(line);
  term_puts("\n");
  term_puts("Hit return key !  ");
  line_skip();
}

void report_repeat(void (*display)(), const char* prompt) {
  for (;;) {
    display();
    term_puts(prompt);
    int c = con_getc();
    if (c == '\n') continue;
    // Only the first character has been taken so far; the rest of the line, left unread, would
    // answer the next prompt.
    if (c != TERM_EOF) line_skip();
    return;
  }
}
