// p4nadj's start-up and its two main menu sets in a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

const char TITLE[] = "<< P4N Series ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.5>";

// Where item i of a menu of n items is drawn.
int item_row(int i, int n) { return 3 + (i < n / 2 ? i : i - n / 2); }
int item_col(int i, int n) { return i < n / 2 ? 1 : 41; }

::testing::AssertionResult bar_on(e2e_terminal& t, int i, int n) {
  if (auto r = t.wait_text_at(1, 1, TITLE); !r) return r;
  if (auto r = t.wait_reverse(item_row(i, n), item_col(i, n), 25); !r) return r;
  if (auto k = t.wait_key_mode(); !k) return k;
  if (t.reverse_spans().size() != 1) return ::testing::AssertionFailure() << "more than the bar reversed\n" << t.dump();
  return ::testing::AssertionSuccess();
}

TEST(P4nMainMenu, ProductionStartsOnVsrAndShowsTheNoticeUntilTheMonitorAnswers) {
  e2e_terminal t;
  e2e_p4n_timings(t);
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim"}));
  ASSERT_TRUE(bar_on(t, 1, 10));
  EXPECT_EQ(t.text(3, 1, 25), " 1) Load data from FILE  ");
  EXPECT_EQ(t.text(6, 41, 25), " 9) Show Version & Error ");
  EXPECT_EQ(t.text(7, 41, 25), std::string(25, ' '));  // item 9: a blank row
  // The adapter notice was on the screen before the menu.
  EXPECT_NE(t.output().find("THE POWER AND CONNETOR OF SET AND COMMUNICATION ADAPTER MUST BE READY !"), std::string::npos);
  // "3) Adjust DISTORTION" only draws the menu again, still remembering.
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(item_row(2, 10), 1, 25));
  t.key_enter();
  ASSERT_TRUE(t.wait_for([&] { return t.has_file("menuptr.usp"); }, "menuptr.usp written"));
  ASSERT_TRUE(bar_on(t, 2, 10));
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());
}

TEST(P4nMainMenu, MissingTimingFileIsReportedBeforeTheMenu) {
  e2e_terminal t;
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim"}));
  ASSERT_TRUE(t.wait_text("make [VSRINTP.DAT] !!!"));
  ASSERT_TRUE(t.wait_text("Hit return key !"));
  ASSERT_TRUE(t.wait_line_mode());
  EXPECT_FALSE(t.contains("MAIN MENU"));
  t.key_enter();
  ASSERT_TRUE(bar_on(t, 1, 10));
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
}

TEST(P4nMainMenu, ServiceSetStartsOnInformationAndRunsItsScreens) {
  e2e_terminal t;
  e2e_p4n_timings(t);
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim", "--service"}));
  ASSERT_TRUE(bar_on(t, 8, 16));
  EXPECT_EQ(t.text(5, 41, 25), "11) Show input fH fV     ");
  EXPECT_EQ(t.text(6, 41, 21), "12) Read  EEPROM data");
  // "7) Change EEPROM data" does not work, and says so.
  t.key_left();
  for (int i = 0; i < 6; i++) t.key_down();
  ASSERT_TRUE(t.wait_reverse(item_row(6, 16), 1, 25));
  t.key_enter();
  ASSERT_TRUE(t.wait_text(" This Function does not work ."));
  ASSERT_TRUE(t.wait_line_mode());
  t.key_enter();
  ASSERT_TRUE(bar_on(t, 6, 16));
  EXPECT_EQ(t.read_file("menuptr.usp"), "6\r\n0\r\n0\r\n0\r\n0\r\n");
  // 'e' ends the program although the engine puts the bar on item 14 first;
  // the position is not saved.
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_EQ(t.read_file("menuptr.usp"), "6\r\n0\r\n0\r\n0\r\n0\r\n");
}

TEST(P4nMainMenu, QAndWRunTheItemUnderTheBarAtDrawing) {
  e2e_terminal t;
  e2e_p4n_timings(t);
  t.write_file("menuptr.usp", "3\r\n0\r\n0\r\n0\r\n0\r\n");
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim", "--service"}));
  ASSERT_TRUE(bar_on(t, 3, 16));
  // The bar moves to item 6 first; 'q' still runs item 3, the preset
  // adjustment, which asks for a timing.
  t.key_down();
  t.key_down();
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(item_row(6, 16), 1, 25));
  t.type("q");
  ASSERT_TRUE(t.wait_text("Input any PRESET timing that you want to adjust."));
  t.close_input();
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());
}

}  // namespace
