// p4nadj's factory preset adjustment in a real terminal: the monitor fed
// preset 3 (800x600 60Hz), H.SIZE stepped live in the PRESET menu and the
// preset stored, read back from the simulated monitor's state file.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

TEST(P4nPreset, AdjustedAndStored) {
  e2e_terminal t;
  e2e_p4n_timings(t);
  e2e_sim_control(t).set("preset", "3");
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim"}));
  // The production menu opens on item 1; " 4) Adjust Factory preset" is
  // two rows down.
  ASSERT_TRUE(t.wait_reverse(4, 1, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_down();
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(6, 1, 25));
  t.key_enter();

  ASSERT_TRUE(t.wait_text("Input any PRESET timing that you want to adjust. "));
  EXPECT_EQ(t.row_text(2), "   Then hit RETURN key.");
  ASSERT_TRUE(t.wait_line_mode());
  t.key_enter();

  ASSERT_TRUE(t.wait_text_at(1, 1, "   P4N Series ADJUST PROGRAM PRESET MENU >>( e:exit q:quit )<Ver0.5>"));
  ASSERT_TRUE(t.wait_reverse(3, 1, 25));  // the bar on H.SIZE
  ASSERT_TRUE(t.wait_key_mode());
  const char* const labels[8] = {"   H.SIZE", "   H.POSI", "   V.PCC", "   V.SIZE",
                                 "   V.POSI", "   TRAPEZOID", "   PARALLEL", ""};
  for (int i = 0; i < 8; ++i) {
    int row = 3 + i % 4;
    int col = i < 4 ? 1 : 41;
    EXPECT_EQ(t.text(row, col, 25), labels[i] + std::string(25 - std::string(labels[i]).size(), ' ')) << i;
    EXPECT_EQ(t.text(row, col + 29, 4), i < 7 ? "  80" : "   0") << i;
  }

  // Editing H.SIZE: its label underlined, its value in reverse video.
  t.key_enter();
  ASSERT_TRUE(t.wait_for(
      [&t] {
        return t.span_is(3, 30, 4, [](const e2e_cell& c) { return c.reverse; }, "") &&
               t.is_underline(3, 1, 25);
      },
      "H.SIZE being edited"));
  t.key_up();
  ASSERT_TRUE(t.wait_text_at(3, 30, "  81"));
  t.type("I");
  ASSERT_TRUE(t.wait_text_at(3, 30, "  91"));
  // Return ends the editing; 'e' then stores (while editing it would
  // only be one more key on H.SIZE).
  t.key_enter();
  t.type("e");

  ASSERT_TRUE(t.wait_text("Another timing adjust ? (y/n) "));
  ASSERT_TRUE(t.wait_line_mode());
  t.type("n\r");
  ASSERT_TRUE(t.wait_text_at(1, 1, "<< P4N Series ADJUST PROGRAM MAIN MENU  >>"));
  ASSERT_TRUE(t.wait_reverse(6, 1, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());

  // H.SIZE set live, and preset 3's block (0x96) holds what the monitor
  // holds: H.POSI, V.SIZE, H.SIZE, V.PCC, V.POSI, TRAPEZOID, PARALLEL.
  std::string state = t.read_file("p4nsim.txt");
  std::vector<int> dac = e2e_state_cells(state, "dac", 26);
  std::vector<int> ee = e2e_state_cells(state, "ee", 768);
  EXPECT_EQ(dac[8], 0x91);
  const int registers[7] = {0, 1, 8, 4, 5, 3, 2};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ee[0x97 + i], dac[registers[i]]) << "offset " << i + 1;
  EXPECT_EQ(ee[0x99], 0x91);
}

}  // namespace
