// p4nadj's special adjust list in a real terminal: the 9300K sub contrast
// adjusted live and stored, then copied to the USER colour, the results
// read back from the simulated monitor's state file.
#include <string>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

const char LIST_HEAD[] = "<< SPECIAL ADUST MENU >>";
const char LIST_PROMPT[] = "What data, do you want to change ( 1 - 9  ,  e:exit ) ? -> ";

// Waits for a prompt that reads a typed line and answers it.
void reply(e2e_terminal& t, const std::string& prompt, const std::string& line) {
  ASSERT_TRUE(t.wait_text(prompt));
  ASSERT_TRUE(t.wait_line_mode());
  t.type(line + "\r");
}

// One EEPROM byte from the simulator's state file after the run.
unsigned ee_byte(const e2e_terminal& t, unsigned address) { return e2e_state_ee(t, "p4nsim.txt", address); }

TEST(P4nSpecialAdjust, SubContrast9300StoredThenCopiedToUser) {
  e2e_terminal t;
  e2e_p4n_timings(t);
  t.write_file("p4nsim.txt", "family p4n\nee 059 30\nee 05d 3a 4b 5c\nee 063 11 11 11\n");
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim"}));
  // The production menu starts on item 2; " 7) Special ADJUST" is beside it.
  ASSERT_TRUE(t.wait_reverse(4, 1, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_right();
  ASSERT_TRUE(t.wait_reverse(4, 41, 25));
  t.key_enter();

  ASSERT_TRUE(t.wait_text_at(1, 1, LIST_HEAD));
  EXPECT_EQ(t.row_text(4), "2: 9300k SUB CONTRAST ADJUST");
  reply(t, LIST_PROMPT, "2");
  ASSERT_TRUE(t.wait_text_at(1, 1, "<< WRD2A ADJUST PROGRAM  SUB CONTRAST 9300 ADJUST >> ( e:exit  q:quit )<ver9.1>"));
  reply(t, "    then hit return key ! ", "");

  // Four rows in two columns, each value from its EEPROM byte four
  // columns after its 25-column label; the bar on the first.
  ASSERT_TRUE(t.wait_text_at(1, 1, "<< WRD2B SUB CONTRAST ADJUST >> ( e:exit  q:quit )<ver0.1>"));
  ASSERT_TRUE(t.wait_key_mode());
  const std::string gap(8, ' ');
  EXPECT_EQ(t.text(3, 1, 33), "   R SUBCONT 9300K   " + gap + "  3a");
  EXPECT_EQ(t.text(4, 1, 33), "   G SUBCONT 9300K   " + gap + "  4b");
  EXPECT_EQ(t.text(3, 41, 33), "   B SUBCONT 9300K   " + gap + "  5c");
  EXPECT_EQ(t.text(4, 41, 33), "   ABL 9300K         " + gap + "  30");
  EXPECT_TRUE(t.is_reverse(3, 1, 25));

  // Return picks the row; its value shows in reverse video while the
  // cursor keys step it.
  t.key_enter();
  for (int i = 0; i < 3; ++i) t.key_up();
  ASSERT_TRUE(t.wait_text_at(3, 30, "  3d"));
  EXPECT_TRUE(t.span_is(3, 30, 4, [](const e2e_cell& c) { return c.reverse; }, "reverse video"));
  t.key_enter();
  ASSERT_TRUE(t.wait_quiet());
  EXPECT_EQ(t.text(3, 30, 4), "  3d");
  t.type("e");

  ASSERT_TRUE(t.wait_text_at(1, 1, LIST_HEAD));
  reply(t, LIST_PROMPT, "4");
  reply(t, "Copy SUB CONTRAST 9300K data automatically . OK (y/n) ? -> ", "y");
  reply(t, "finished . ( Hit return key ) ", "");
  ASSERT_TRUE(t.wait_text_at(1, 1, LIST_HEAD));
  reply(t, LIST_PROMPT, "e");
  ASSERT_TRUE(t.wait_text_at(1, 1, "<< P4N Series ADJUST PROGRAM MAIN MENU  >>"));
  ASSERT_TRUE(t.wait_key_mode());
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());

  EXPECT_EQ(ee_byte(t, 0x5D), 0x3Du);
  EXPECT_EQ(ee_byte(t, 0x5E), 0x4Bu);
  EXPECT_EQ(ee_byte(t, 0x59), 0x30u);
  EXPECT_EQ(ee_byte(t, 0x63), 0x3Du);
  EXPECT_EQ(ee_byte(t, 0x64), 0x4Bu);
  EXPECT_EQ(ee_byte(t, 0x65), 0x5Cu);
}

}  // namespace
