// Screen control by escape sequences and fixed-width field output. Every
// byte goes through the terminal's one output buffer, in call order.
#include "console/console.h"
#include "platform/codepage.h"

namespace {

void put_seq(const char* seq) { term_puts(seq); }

// Columns between tab stops. A field starts on a tab stop (column 1 or
// 41), so its own count of columns finds the stops.
constexpr std::size_t TAB_COLUMNS = 8;

}  // namespace

// The DOS console's erase also put the cursor at row 1, column 1, and every
// screen that prints after a clear relies on it; a terminal's erase leaves
// the cursor where it was, so the cursor is homed as well.
void scr_clear() { put_seq("\x1b[2J\x1b[H"); }

// Underline marks the item just chosen and ends a reverse-video value. The
// station console's underline did both; a current terminal keeps reverse
// video on under SGR 4, so SGR 27 (reverse off) follows it.
void scr_underline() { put_seq("\x1b[4m\x1b[27m"); }
void scr_reverse() { put_seq("\x1b[7m"); }
void scr_normal() { put_seq("\x1b[0m"); }

// The station console hid its cursor with the private mode ESC [ > 5 h;
// current terminals know the DEC mode 25 instead. Both are sent: a
// terminal that does not know one of them ignores it.
void scr_cursor_off() { put_seq("\x1b[>5h\x1b[?25l"); }
void scr_cursor_on() { put_seq("\x1b[>5l\x1b[?25h"); }

void scr_put_num(int16_t n) {
  if (n < 0) n = 0;
  char digits[6];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n = static_cast<int16_t>(n / 10);
  } while (n > 0);
  while (k > 0) term_putc(digits[--k]);
}

void scr_locate(int16_t column, int16_t row) {
  term_putc(0x1b);
  term_putc('[');
  scr_put_num(row);
  term_putc(';');
  scr_put_num(column);
  term_putc('H');
}

void scr_put_fixed(const char* text, int16_t width) {
  scr_put_text(text, static_cast<std::size_t>(-1), width);
}

void scr_put_label(const char* text, int16_t width) {
  scr_put_text(text, static_cast<std::size_t>(-1), static_cast<int16_t>(width - 5));
}

const char* name_shown(const char* name, shown_name* buf) {
  name_for_screen(name, term_utf8(), buf->text, sizeof buf->text);
  return buf->text;
}

void scr_put_text(const char* text, std::size_t limit, int16_t width) {
  if (width <= 0) return;
  std::size_t w = static_cast<std::size_t>(width);
  std::size_t n = 0;
  for (std::size_t i = 0; text && i < limit && text[i] != '\0' && n < w; i++) {
    if (text[i] != '\t') {
      term_putc(text[i]);
      n++;
      continue;
    }
    std::size_t stop = (n / TAB_COLUMNS + 1) * TAB_COLUMNS;
    for (; n < stop && n < w; n++) term_putc(' ');
  }
  for (; n < w; n++) term_putc(' ');
}

