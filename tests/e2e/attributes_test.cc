// What the operator sees while editing a value list: the value being
// edited in reverse video, and after Return only the bar.
#include <gtest/gtest.h>

#include "harness/terminal.h"

namespace {

TEST(Attributes, AfterEditingOnlyTheBarIsReversed) {
  e2e_terminal t;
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

}  // namespace
