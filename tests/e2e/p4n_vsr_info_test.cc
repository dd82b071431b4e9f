// p4nadj in a real terminal against the simulated P4N monitor: one VSR
// interpolation timing adjusted and stored, its EEPROM block read back
// from the simulator's state file, then the information screen.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

const char MAIN_TITLE[] = "<< P4N Series ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.5>";
const char VSR_TITLE[] = "<< P4N Series ADJUST PROGRAM VSR MENU  >>   ( e:exit )    <Ver0.5>";
const char INTP_TITLE[] = "<< P4N Series ADJUST PROGRAM INTP MENU >> ( e:exit , q:quit ) <Ver0.5>";

// The EEPROM bytes of the running simulator, as its state file holds them;
// empty when it has none.
std::vector<int> state_eeprom(const e2e_terminal& t) {
  std::vector<int> ee = e2e_state_cells(e2e_state_now(t, "p4nsim.txt"), "ee", 768);
  return ee[0] < 0 ? std::vector<int>{} : ee;
}

TEST(P4nVsrInfo, StoresAnInterpolationTimingAndShowsTheInformation) {
  e2e_terminal t;
  e2e_p4n_timings(t);
  // 48.4 kHz / 60 Hz: counts 5289 (0x14a9) and 16667 (0x411b).
  e2e_sim_control(t).set("signal", "48.4 60 --");
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim"}));

  // Main menu, bar on " 2) Adjust  VSR  setting ".
  ASSERT_TRUE(t.wait_reverse(4, 1, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();

  // VSR menu: INTP[0] and INTP[1] on the left, INTP[2] and INTP[3] on the right.
  ASSERT_TRUE(t.wait_text_at(1, 1, VSR_TITLE));
  ASSERT_TRUE(t.wait_reverse(3, 1, 25));
  EXPECT_EQ(t.text(4, 1, 7), "INTP[1]");
  EXPECT_EQ(t.text(3, 41, 7), "INTP[2]");
  EXPECT_EQ(t.text(4, 41, 7), "INTP[3]");
  ASSERT_TRUE(t.wait_key_mode());
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(4, 1, 25));
  t.key_enter();

  // The nominal timing and the request to feed it.
  ASSERT_TRUE(t.wait_text("Please input 'THIS' timing . Then HIT RETURN key !!"));
  EXPECT_EQ(t.row_text(1), "fH=(   48.40kHz)  fV=(60.0Hz)");
  ASSERT_TRUE(t.wait_line_mode());
  t.key_enter();

  // The INTP menu under its whole title, the registers of a fresh monitor.
  ASSERT_TRUE(t.wait_text_at(1, 1, INTP_TITLE));
  ASSERT_TRUE(t.wait_reverse(3, 1, 25));
  EXPECT_EQ(t.row_text(3), "H.OUTB                         80       H.SIZE                         80");
  // The blank row shows its value slot too.
  EXPECT_EQ(t.row_text(6), "H.POSITION                     80                                       0");
  EXPECT_EQ(t.text(20, 5, 58), " All data will be written in EEPROM when you hit 'e' key !");
  ASSERT_TRUE(t.wait_key_mode());

  // H.OUTB up three, V.LIN(S) down one, each sent live.
  t.key_enter();
  for (int i = 0; i < 3; i++) t.key_up();
  ASSERT_TRUE(t.wait_text_at(3, 30, "  83"));
  t.key_enter();
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(4, 1, 25));
  t.key_enter();
  t.key_down();
  ASSERT_TRUE(t.wait_text_at(4, 30, "  7f"));
  t.key_enter();
  // The bar back on V.LIN(S), over the underline the row was edited in.
  ASSERT_TRUE(t.wait_for([&] { return t.span_is(4, 1, 25, [](const e2e_cell& c) { return c.reverse; }, "reverse"); },
                         "the bar on V.LIN(S)"));
  ASSERT_TRUE(t.wait_idle());
  std::vector<int> before = state_eeprom(t);  // saved with the register writes
  ASSERT_EQ(before.size(), 768u);
  t.type("e");

  // Stored: back in the VSR menu, the block of INTP[1] at 0x0C holds the
  // counts and the seven registers; offset 4 and the other blocks stay.
  ASSERT_TRUE(t.wait_text_at(1, 1, VSR_TITLE));
  ASSERT_TRUE(t.wait_reverse(4, 1, 25));
  ASSERT_TRUE(t.wait_idle());
  std::vector<int> ee = state_eeprom(t);
  ASSERT_EQ(ee.size(), 768u);
  const int block[12] = {0x14, 0xA9, 0x41, 0x1B, before[0x0C + 4], 0x83, 0x7F, 0x80, 0x80, 0x80, 0x80, 0x80};
  for (int i = 0; i < 12; i++) EXPECT_EQ(ee[0x0C + i], block[i]) << "offset " << i;
  for (int a = 0; a < 768; a++) {
    if (a < 0x0C || a >= 0x18) {
      EXPECT_EQ(ee[a], before[a]) << "address " << a;
    }
  }

  // Back to the main menu; over to " 8) Information Service !".
  t.type("e");
  ASSERT_TRUE(t.wait_text_at(1, 1, MAIN_TITLE));
  ASSERT_TRUE(t.wait_reverse(4, 1, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_right();
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(5, 41, 25));
  t.key_enter();

  ASSERT_TRUE(t.wait_text("    ( Continue --> CR  :  End --> anykey --> CR ) "));
  ASSERT_TRUE(t.wait_line_mode());
  const char* const rows[] = {
      "<<  Information  >>",
      "",
      "fH freq.     =  48.4kHz   14a9[HEX]     [-]",
      "fV freq.     =  60.0 Hz   411b[HEX]     [-]",
      "H.position    =   80[HEX]",
      "V.size        =   80[HEX]          ( Volume )      =   80[HEX]",
      "Parallelogram =   80[HEX]          N.C.            =    0[HEX]",
      "Trapezoid     =   80[HEX]          (V.pcc balance) =   80[HEX]",
      "V.pcc         =   80[HEX]",
      "V.position    =   80[HEX]          ( H.duty )      =   80[HEX]",
      "Vlin(C)       =   80[HEX]          ABL             =   80[HEX]",
      "Vlin(S)       =   7f[HEX]          TILT            =   80[HEX]",
      "H.size        =   80[HEX]          N.C.            =    0[HEX]",
      "H.+B ctrl     =   83[HEX]          N.C.            =    0[HEX]",
      "",
      "Contrast      =   c0[HEX]          Brightness      =   70[HEX]",
      "Sub-Contrast =  R :  80  G :  80  B :  80            Color : 9300K",
      "Low-Light    =  R :  80  G :  80  B :  80      Video level : 0.7Vpp",
      "  DPMS:ON STATE",
      "Signal:FACTORY PRESET  5",  // 1024x768 60 Hz
      "",
      "",
      "    ( Continue --> CR  :  End --> anykey --> CR )",
  };
  for (int i = 0; i < 23; i++) EXPECT_EQ(t.row_text(i + 1), rows[i]) << "row " << i + 1;

  // Any text and Return: back in the main menu, bar still on item 8.
  t.type("x\r");
  ASSERT_TRUE(t.wait_reverse(5, 41, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());
}

}  // namespace
