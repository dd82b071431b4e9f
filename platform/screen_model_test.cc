#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string text(const screen_model& s, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; c++) {
    const screen_cell& cell = s.cells[row - 1][c - 1];
    out += cell.len ? std::string(cell.bytes, cell.len) : " ";
  }
  return out;
}

void feed(screen_model& s, const std::string& bytes) { screen_feed(&s, bytes.data(), bytes.size()); }

uint8_t attrs_at(const screen_model& s, int row, int col) { return s.cells[row - 1][col - 1].pen.attrs; }

TEST(screen_model, follows_what_the_programs_write) {
  static screen_model s;
  screen_reset(&s, false);
  // A menu: title, an item under the bar, one chosen and underlined, the
  // cursor hidden the station's way and the current way.
  feed(s, "junk\x1b[2J\x1b[H\x1b[>5h\x1b[?25l\x1b[1;1H<< MENU >>\x1b[3;41H\x1b[7mbar\x1b[0m\x1b[4;1H\x1b[4m\x1b[27mchosen\x1b[0m");
  EXPECT_EQ(text(s, 1, 1, 12), "<< MENU >>  ");
  EXPECT_EQ(text(s, 3, 41, 3), "bar");
  EXPECT_EQ(attrs_at(s, 3, 41), ATTR_REVERSE);
  EXPECT_EQ(attrs_at(s, 3, 44), 0);
  EXPECT_EQ(attrs_at(s, 4, 6), ATTR_UNDERLINE);
  EXPECT_TRUE(s.cursor_hidden);
  EXPECT_EQ(s.row, 3);
  EXPECT_EQ(s.col, 6);
  feed(s, "\x1b[>5l");
  EXPECT_FALSE(s.cursor_hidden);

  // Blinking on cyan, SGR reset without a parameter; a line feed returns
  // the carriage; TAB to the next stop; backspace; the bell shows nothing.
  feed(s, "\x1b[10;5H\x1b[5;46mHit\x1b[m >\n\tx\by\a");
  EXPECT_EQ(s.cells[9][4].pen, (screen_pen{ATTR_BLINK, 0, 46}));
  EXPECT_EQ(s.cells[9][7].pen, screen_pen{});
  EXPECT_EQ(text(s, 11, 1, 9), "        y");
  EXPECT_EQ(s.col, 9);

  // The end of a row wraps at the next character, not before it; a line
  // feed on the last row scrolls.
  feed(s, "\x1b[25;79Hab");
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, SCREEN_COLS);
  EXPECT_EQ(text(s, 1, 1, 3), "<< ");
  feed(s, "c");
  EXPECT_EQ(text(s, 24, 79, 2), "ab");
  EXPECT_EQ(text(s, 25, 1, 2), "c ");
  EXPECT_EQ(text(s, 1, 1, 3), "   ");  // the title row scrolled off
  EXPECT_EQ(text(s, 2, 41, 3), "bar");

  // Erasing to the end of the row and of the screen.
  feed(s, "\x1b[2;42H\x1b[K\x1b[3;1H\x1b[J");
  EXPECT_EQ(text(s, 2, 41, 3), "b  ");
  EXPECT_EQ(text(s, 25, 1, 1), " ");
}

TEST(screen_model, a_utf8_character_takes_one_cell) {
  static screen_model s;
  screen_reset(&s, true);
  feed(s, "\xc3\xa9x\xa5\x81\x40y");  // é, x, the station's middle dot, its full-width blank
  EXPECT_EQ(text(s, 1, 1, 1), "\xc3\xa9");
  EXPECT_EQ(text(s, 1, 2, 5), "x\xa5\x81\x40y");
  screen_reset(&s, false);
  feed(s, "\xc3\xa9x");
  EXPECT_EQ(text(s, 1, 3, 1), "x");
}

// A screen painted from the model, read into a fresh one, is the same
// screen with the same cursor, pen and cursor mode.
TEST(screen_model, the_painted_screen_is_the_screen) {
  const std::string screens[] = {
      "\x1b[2J\x1b[H\x1b[>5h\x1b[?25l<< T >>\x1b[3;1H\x1b[7mitem 1\x1b[0m\x1b[3;41Hitem 2\x1b[4;30H\x1b[7m  ff\x1b[4m\x1b[27m",
      "\x1b[2J\x1b[Hline\n\x1b[5;46mHit any key\x1b[m > \xa5\x81\x40",
      std::string(25 * 80, 'z'),  // the last row full: the wrap still to come
      "\x1b[2J\x1b[24;1H\x1b[1;31;44mcolour\x1b[22m\n\n\nscrolled",
  };
  for (const std::string& bytes : screens) {
    static screen_model a, b;
    screen_reset(&a, true);
    feed(a, bytes);
    static char painted[SCREEN_RENDER_MAX];
    std::size_t n = screen_render(&a, painted);
    ASSERT_LE(n, SCREEN_RENDER_MAX);
    screen_reset(&b, true);
    feed(b, "leftover text\x1b[7m on the screen");
    screen_feed(&b, painted, n);
    for (int r = 1; r <= SCREEN_ROWS; r++) {
      EXPECT_EQ(text(b, r, 1, SCREEN_COLS), text(a, r, 1, SCREEN_COLS)) << "row " << r;
      for (int c = 0; c < SCREEN_COLS; c++)
        EXPECT_EQ(b.cells[r - 1][c].pen, a.cells[r - 1][c].pen) << "row " << r << " column " << c + 1;
    }
    EXPECT_EQ(b.row, a.row);
    EXPECT_EQ(b.col, a.col);
    EXPECT_EQ(b.pen, a.pen);
    EXPECT_EQ(b.cursor_hidden, a.cursor_hidden);
  }
}

}  // namespace
