/*
 * Drives the menu engine with scripted keys and checks the key returned, the cursor stored in the
 * record and the bytes sent to the terminal. Where navigation runs, the keys are typed into a
 * term_script before the call, since the engine reads until a key ends the loop. Records come from
 * make_menu, and take() hands over the output for comparison. The typed tests run once per record
 * size, so expectations that depend on capacity use TypeParam's constants.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "testsupport/term_script.h"

namespace {

using namespace std::string_literals;

// The engine is the same for every capacity; the tests run at both
// programs' record sizes.
template <typename R>
struct menu : testing::Test {};
using records = testing::Types<menu_record<38, 80, 38>, menu_record<40, 70, 40>>;
TYPED_TEST_SUITE(menu, records);

// Count and cursor go in unchecked, so a test can plant values outside the record. Every label up
// to max_items is filled, not just the first `count`, so items reached through an oversized count
// still have text to compare.
template <typename R>
R make_menu(int count, int cursor) {
  R m;
  std::memset(&m, 0, sizeof m);
  m.count = static_cast<int16_t>(count);
  m.cursor = static_cast<int16_t>(cursor);
  std::snprintf(m.title, sizeof m.title, "<< TEST MENU >>");
  for (int i = 0; i < R::max_items; i++) std::snprintf(m.label[i], sizeof m.label[i], "item%d", i);
  return m;
}

// The 25 columns put_label writes for an item: item 7 gives "item7" and 20 blanks. It holds only
// for labels without a TAB.
std::string label_field(int i) {
  std::string s = "item" + std::to_string(i);
  return s + std::string(25 - s.size(), ' ');
}

struct nav_case {
  int count;
  int cursor;
  std::string keys;
  int16_t result;
  int16_t cursor_after;
};

// Each case gets a fresh terminal and record, so no key or cursor carries over. The key string
// must end with the key that ends navigation: the last check fails if the engine returned early
// and left keys unread.
template <typename R>
void run_nav_cases(const std::vector<nav_case>& cases) {
  for (const auto& c : cases) {
    term_script t;
    t.type(c.keys);
    R m = make_menu<R>(c.count, c.cursor);
    int16_t k = menu_navigate(&m);
    EXPECT_EQ(k, c.result) << c.count << " items from " << c.cursor << " keys " << testing::PrintToString(c.keys);
    EXPECT_EQ(m.cursor, c.cursor_after) << c.count << " items from " << c.cursor << " keys "
                                        << testing::PrintToString(c.keys);
    EXPECT_EQ(t.pos, t.input.size()) << "unread keys";
  }
}

// With two items each column has one row, so item 1 sits at column 41, row 3. Values start 29 and
// 34 columns after the label: 30 and 35 on the left, 70 and 75 on the right. The int -1 prints as
// its 16-bit pattern ffff, and -31.5 takes five characters because %4.1f sets only a minimum
// width.
TYPED_TEST(menu, draw_paints_title_items_values_and_the_bar) {
  term_script t;
  t.type("\r");
  TypeParam m = make_menu<TypeParam>(2, 1);
  m.int_value[0] = 255;
  m.int_value[1] = -1;
  m.float_value[0] = 2.25f;
  m.float_value[1] = -31.5f;
  EXPECT_EQ(menu_draw(&m, 1, 1), 13);
  EXPECT_EQ(m.cursor, 1);
  std::string off = "\x1b[>5h\x1b[?25l";
  std::string expected = off + "\x1b[1;1H" + "<< TEST MENU >>" + std::string(64, ' ') +
                         "\x1b[3;1H" + label_field(0) + "\x1b[3;30H" + "  ff" + "\x1b[3;35H" + " 2.2" +
                         "\x1b[3;41H" + label_field(1) + "\x1b[3;70H" + "ffff" + "\x1b[3;75H" + "-31.5" +
                         // the bar on item 1, Return, then the chosen item underlined
                         off + "\x1b[3;41H\x1b[7m" + label_field(1) + "\x1b[0m\x1b[3;41H" + label_field(1) +
                         "\x1b[4m\x1b[27m\x1b[3;41H" + label_field(1) + "\x1b[0m";
  EXPECT_EQ(t.take(), expected);
}

TYPED_TEST(menu, draw_without_values_writes_labels_only_in_two_columns) {
  term_script t;
  t.type("\x1b\x1b");
  TypeParam m = make_menu<TypeParam>(10, 0);
  menu_draw(&m, 0, 0);
  std::string out = t.take();
  for (int i = 0; i < 10; i++) {
    int col = i < 5 ? 1 : 41;
    int row = 3 + (i < 5 ? i : i - 5);
    std::string at = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + label_field(i);
    EXPECT_NE(out.find(at), std::string::npos) << "item " << i;
  }
  EXPECT_EQ(out.find("\x1b[3;30H"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[3;35H"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[4m"), std::string::npos);  // ESC underlines nothing
}

// With 10 items the rows run from 3 to 7. Down from item 4 passes row 7 and goes to column 41, row
// 3, which is item 5; Up from item 0 goes to column 41, row 7, which is 5 + 7 - 3 = item 9.
TYPED_TEST(menu, bar_moves_through_both_columns_and_wraps) {
  const std::string R = "\r", U = KS_UP, D = KS_DOWN, L = KS_LEFT, Rt = KS_RIGHT;
  run_nav_cases<TypeParam>({
      // 10 items: five rows per column.
      {10, 4, D + R, 13, 5},
      {10, 9, D + R, 13, 0},
      {10, 0, U + R, 13, 9},
      {10, 5, U + R, 13, 4},
      {10, 2, Rt + R, 13, 7},
      {10, 2, Rt + Rt + R, 13, 2},
      {10, 7, L + R, 13, 2},
      {10, 0, D + D + D + D + D + D + D + R, 13, 7},
      {10, 3, "\x1b^"s + "\x1b_" + "\x1b_" + R, 13, 4},  // the console's own cursor pairs
      {10, 3, "x"s + "\b" + D + R, 13, 4},               // other keys are ignored
      // 2 items: one row, every cursor key switches.
      {2, 0, U + R, 13, 1},
      {2, 1, U + R, 13, 0},
      {2, 0, D + R, 13, 1},
      {2, 0, Rt + Rt + L + R, 13, 1},
      // 30 items: fifteen rows.
      {30, 14, D + R, 13, 15},
      {30, 29, D + R, 13, 0},
      {30, 0, U + R, 13, 29},
      {30, 20, L + R, 13, 5},
      // 16 items.
      {16, 7, D + R, 13, 8},
      {16, 15, Rt + R, 13, 7},
      {16, 8, U + U + R, 13, 6},
  });
}

TYPED_TEST(menu, escape_stores_the_item_under_the_bar) {
  run_nav_cases<TypeParam>({
      {10, 1, KS_DOWN + KS_DOWN + "\x1b\x1b", 27, 3},
      {2, 0, "\x1b\x1b", 27, 0},
      {10, 0, "\x1bz" + KS_DOWN + "\x1b\x1b", 27, 1},  // ESC and a letter is dropped
  });
}

// E, Q and W in either case stand for items 14, 26 and 32 ('E' is 69, less 55). The item exists
// only when the count is greater, so 14 items are too few for E and 15 are enough. The letter is
// returned either way, but without its item the stored cursor stays as on entry, even after the
// bar has moved.
TYPED_TEST(menu, exit_letters_choose_their_item_only_when_the_menu_has_it) {
  run_nav_cases<TypeParam>({
      {10, 3, KS_DOWN + "E"s, 'E', 3},   // too few items: cursor as on entry
      {10, 3, KS_DOWN + "e"s, 'e', 3},
      {16, 2, "E"s, 'E', 14},
      {16, 2, "e"s, 'e', 14},
      {14, 2, "E"s, 'E', 2},
      {15, 2, "e"s, 'e', 14},
      {30, 0, "Q"s, 'Q', 26},
      {30, 0, "q"s, 'q', 26},
      {26, 0, "Q"s, 'Q', 0},
      {30, 4, "W"s, 'W', 4},
      {34, 4, "w"s, 'w', 32},
      {TypeParam::max_items, 4, "W"s, 'W', 32},
  });
}

TYPED_TEST(menu, exit_letter_underlines_its_item) {
  term_script t;
  t.type("E");
  TypeParam m = make_menu<TypeParam>(16, 0);
  menu_navigate(&m);
  // item 14 of 16: right column (R = 8), row 3 + 14 - 8 = 9
  std::string out = t.take();
  EXPECT_NE(out.find("\x1b[4m\x1b[27m\x1b[9;41H" + label_field(14) + "\x1b[0m"), std::string::npos) << out;
}

// Counts are clamped to 1 through the capacity, and a stored cursor that is no item starts the bar
// on item 0. A one-item menu has zero rows per column, so its item is drawn at column 41 and each
// cursor key falls back to item 0. Cursor 37 is valid at both capacities, 38 and 40.
TYPED_TEST(menu, a_wrong_cursor_or_count_stays_inside_the_record) {
  run_nav_cases<TypeParam>({
      {10, 10, "\r", 13, 0},
      {10, -1, "\r", 13, 0},
      {10, 32767, KS_DOWN + "\r", 13, 1},
      {10, 12, "E", 'E', 12},  // cursor untouched, as the letter rule says
      {1, 0, KS_UP + "\r", 13, 0},
      {1, 0, KS_DOWN + KS_LEFT + "\r", 13, 0},
      {0, 5, "\r", 13, 0},
      {-4, 0, KS_DOWN + "\r", 13, 0},
      {1000, 37, "\r", 13, 37},
      {1000, 0, KS_UP + "\r", 13, TypeParam::max_items - 1},
  });
  // Drawing a record with a count beyond its capacity paints its items only.
  term_script t;
  t.type("\r");
  TypeParam m = make_menu<TypeParam>(1000, 0);
  m.count = 1000;
  std::memset(m.title, 'T', sizeof m.title);  // no terminating zero
  menu_draw(&m, 1, 0);
  std::string out = t.take();
  EXPECT_NE(out.find(label_field(TypeParam::max_items - 1)), std::string::npos);
  EXPECT_EQ(out.find("item" + std::to_string(TypeParam::max_items)), std::string::npos);
  // The 80-byte title is cut at the 79 columns drawn, the 70-byte one at the end of its field.
  EXPECT_NE(out.find(std::string(TypeParam::title_len < 79 ? TypeParam::title_len : 79, 'T')), std::string::npos);
}

// Only modes 1 and 2 write the integer, and only show_float 1 writes the float. Mode 2 ends with
// underline still on, as no SGR 0 follows. No keys are typed because a redraw reads none.
TYPED_TEST(menu, redraw_item_value_modes) {
  term_script t;
  TypeParam m = make_menu<TypeParam>(30, 16);  // right column, row 4
  m.int_value[16] = 0x1a;
  m.float_value[16] = 7.0f;
  struct {
    int16_t mode, show_float;
    std::string bytes;
  } cases[] = {
      {0, 0, "\x1b[4;41H" + label_field(16)},
      {1, 0, "\x1b[4;41H" + label_field(16) + "\x1b[4;70H  1a"},
      {2, 0, "\x1b[4;41H" + label_field(16) + "\x1b[7m\x1b[4;70H  1a\x1b[4m\x1b[27m"},
      {3, 1, "\x1b[4;41H" + label_field(16) + "\x1b[4;75H 7.0"},
      {1, 2, "\x1b[4;41H" + label_field(16) + "\x1b[4;70H  1a"},
  };
  for (auto& c : cases) {
    menu_redraw_item(&m, c.mode, c.show_float);
    EXPECT_EQ(t.take(), "\x1b[>5h\x1b[?25l" + c.bytes) << c.mode << " " << c.show_float;
  }
  // A cursor outside the menu redraws item 0, whose zeroed value prints as three blanks and a 0.
  m.cursor = 99;
  menu_redraw_item(&m, 1, 0);
  EXPECT_EQ(t.take(), "\x1b[>5h\x1b[?25l\x1b[3;1H" + label_field(0) + "\x1b[3;30H   0");
}

}  // namespace
