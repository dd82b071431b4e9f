/*
 * Compares the exact bytes the console writers send to the terminal. Each test creates a
 * term_script, calls the writers and checks what take() returns. A take() yields only the output
 * since the previous one, so each case in a loop is taken before the next runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "testsupport/term_script.h"

namespace {

std::string blanks(int n) { return std::string(n, ' '); }

TEST(screen, escape_writers_send_their_bytes) {
  struct {
    void (*fn)();
    std::string bytes;
  } cases[] = {
      {scr_clear, "\x1b[2J\x1b[H"},
      {scr_underline, "\x1b[4m\x1b[27m"},
      {scr_reverse, "\x1b[7m"},
      {scr_normal, "\x1b[0m"},
      {scr_cursor_off, "\x1b[>5h\x1b[?25l"},
      {scr_cursor_on, "\x1b[>5l\x1b[?25h"},
  };
  term_script t;
  for (auto& c : cases) {
    c.fn();
    EXPECT_EQ(t.take(), c.bytes);
  }
}

TEST(screen, locate_puts_row_first_without_leading_zeros) {
  term_script t;
  // Arguments are column, then row, while the sequence carries row first: (41, 3) gives ESC [ 3 ;
  // 41 H.
  scr_locate(41, 3);
  EXPECT_EQ(t.take(), "\x1b\x5b\x33\x3b\x34\x31\x48");
  scr_locate(1, 1);
  EXPECT_EQ(t.take(), "\x1b[1;1H");
  scr_locate(80, 25);
  EXPECT_EQ(t.take(), "\x1b[25;80H");
  scr_put_num(0);
  scr_put_num(9);
  scr_put_num(10);
  scr_put_num(99);
  EXPECT_EQ(t.take(), "091099");
}

TEST(screen, fixed_and_label_fields_have_exact_widths) {
  term_script t;
  const std::string long40(40, 'x');
  // Cutting at 79 ends just before the b, so one character too many would show.
  const std::string long90 = std::string(79, 'a') + "bcdefghijk";
  struct {
    // A label of width 30 fills 25 columns: "tab" takes 3, the TAB 5 more to reach 8, "here" makes
    // 12, and 13 blanks remain.
    bool label;
    const char* text;
    int16_t width;
    std::string bytes;
  } cases[] = {
      {true, "abc", 30, "abc" + blanks(22)},
      {true, long40.c_str(), 30, std::string(25, 'x')},
      {true, "", 30, blanks(25)},
      // A TAB is blanks up to the next stop, within the field.
      {true, "tab\there", 30, "tab     here" + blanks(13)},
      {true, " TILT\t\t        ", 30, " TILT" + blanks(20)},
      {true, " R low light\t\t", 30, " R low light" + blanks(13)},
      {true, "21 characters -------\t\tx", 30, "21 characters -------" + blanks(4)},
      {false, long90.c_str(), 79, std::string(79, 'a')},
      {false, "T", 79, "T" + blanks(78)},
      {false, "abcdef", 3, "abc"},
      {false, "ab", 0, ""},
  };
  for (auto& c : cases) {
    if (c.label)
      scr_put_label(c.text, c.width);
    else
      scr_put_fixed(c.text, c.width);
    EXPECT_EQ(t.take(), c.bytes) << c.text << " width " << c.width;
  }
}

}  // namespace
