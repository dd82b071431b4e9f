// What the operator sees: the value being edited in reverse video and
// after Return only the bar; a transfer's table growing while it runs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

TEST(Attributes, AfterEditingOnlyTheBarIsReversed) {
  e2e_terminal t;
  e2e_kq5_timings(t);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim"}));
  ASSERT_TRUE(t.wait_reverse(4, 1, 25));  // " 2) Adjust H.OSC freerun "
  ASSERT_TRUE(t.wait_key_mode());
  t.key_down();
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(6, 1, 25));  // " 4) Adjust OTHER setting "
  t.key_enter();
  ASSERT_TRUE(t.wait_text("OTHER MENU"));
  ASSERT_TRUE(t.wait_key_mode());
  // Item 0 is chosen and its value raised: it is being edited.
  ASSERT_TRUE(t.wait_reverse(3, 1, 25));
  t.key_enter();
  t.key_up();
  auto reversed = [](const e2e_cell& c) { return c.reverse; };
  ASSERT_TRUE(t.wait_for([&] { return t.reverse_spans().size() == 1 && t.span_is(3, 30, 4, reversed, "reversed"); },
                         "the value of item 0 in reverse video"));
  ASSERT_TRUE(t.is_underline(3, 1, 21));
  // Return ends the editing: the bar is back on item 0, and nothing else
  // on the screen is reversed (the label is not, the value is not).
  t.key_enter();
  auto not_reversed = [](const e2e_cell& c) { return !c.reverse; };
  ASSERT_TRUE(t.wait_for(
      [&] { return t.span_is(3, 1, 25, reversed, "reversed") && t.span_is(3, 30, 4, not_reversed, "not reversed"); },
      "the bar on item 0, its value no longer reversed"));
  EXPECT_EQ(t.reverse_spans().size(), 1u) << t.dump();
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(4, 1, 25));
  EXPECT_EQ(t.reverse_spans().size(), 1u) << t.dump();
  EXPECT_TRUE(t.is_plain(3, 1, 25)) << t.dump();
  t.type("q");
  ASSERT_TRUE(t.wait_text("MAIN MENU"));
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
}

// The rows of the transfer table on the screen ("  0|  ...", " 8| ...").
int table_rows(const e2e_terminal& t) {
  int n = 0;
  for (int r = 1; r <= t.rows(); r++) {
    std::string s = t.row_text(r);
    if (s.size() > 4 && s[3] == '|' && s.rfind("   |", 0) != 0) n++;
  }
  return n;
}

TEST(Attributes, ImageSaveShowsItsTableAsItGrows) {
  // With the simulated adapter on a real clock a save takes about as long
  // as on a bench, and its table is the operator's progress indicator.
  e2e_terminal t;
  t.write_file("menuptr.usp", "6\r\n");
  e2e_kq5_timings(t);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim", "--sim-clock", "40k"}));
  ASSERT_TRUE(t.wait_reverse(4, 41, 25));  // " 7) Save data to FILE    "
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
  ASSERT_TRUE(t.wait_text("EEPROM -> FILE NAME"));
  ASSERT_TRUE(t.wait_line_mode());
  t.type("img.usp\r");
  std::set<int> seen;
  ASSERT_TRUE(t.wait_for(
      [&] {
        seen.insert(table_rows(t));
        return t.contains("MAIN MENU");
      },
      "the save to finish", std::chrono::seconds(30)));
  seen.erase(0);
  // The screen scrolls once the table is longer than the screen, so the
  // row count stops growing there; what counts is that the table was
  // seen at several lengths before the save ended.
  EXPECT_GE(seen.size(), 4u) << "table lengths seen: " << seen.size();
  EXPECT_TRUE(t.has_file("img.usp"));
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
}

}  // namespace
