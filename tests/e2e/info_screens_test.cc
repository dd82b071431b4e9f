// kq5adj's information and version screens through the simulated monitor,
// and the link's failure report and prompt, in a real terminal.
#include <signal.h>

#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

const std::string DOT = "\xef\xbd\xa5";  // the station's middle dot on a UTF-8 terminal
const std::string CONTINUE_PROMPT =
    "    ( Continue " + DOT + DOT + " CR  :  End " + DOT + DOT + " anykey -> CR ) ";

// Starts kq5adj on the simulator with the bar on item i, and chooses it.
void choose(e2e_terminal& t, int item) {
  t.write_file("menuptr.usp", std::to_string(item) + "\r\n");
  e2e_kq5_timings(t);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim"}));
  ASSERT_TRUE(t.wait_reverse(3 + item % 5, item < 5 ? 1 : 41, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
}

// Back in the main menu with the bar on item i, then out with "e".
void back_in_menu_and_leave(e2e_terminal& t, int item) {
  EXPECT_TRUE(t.wait_reverse(3 + item % 5, item < 5 ? 1 : 41, 25));
  EXPECT_TRUE(t.wait_text_at(1, 1, "<< KQ5 ADJUST PROGRAM   MAIN MENU  >>"));
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());
}

// Register r holds 0x11 * r + 5: every register a different value.
std::vector<int> distinct_registers() {
  std::vector<int> dac;
  for (int r = 0; r < 0x26; ++r) dac.push_back((0x11 * r + 5) & 0xFF);
  return dac;
}

// The snapshot of a monitor with distinct_registers(), mode word 0x0310
// (6550K, sync on green, 1.0 Vpp), fed 32 kHz / 50 Hz, H+ V-.
const char* const SNAPSHOT[23] = {
    "debug information display",
    "",
    "fH freq.     = 32.0kHz COUNT 3125[D]     c35[HEX]",
    "fV freq.     = 50.0 Hz COUNT 20000[D]    4e20[HEX]",
    "H.OSC freq.  = 36.2kHz COUNT 2766[D]     ace[HEX]",
    "H.osc        = 2615[HEX]          V.osc        =   48[HEX]",
    "H.drive +B   =    4[HEX]          H.OUT +B     =   f3[HEX]",
    "H.size       =   47[HEX]          V.size       = f203[HEX]",
    "H.posi       = 9dae[HEX]          V.posi       =   59[HEX]",
    "H.cent       =   6a[HEX]",
    "V.pcc        =   25[HEX]          Center       =   e1[HEX]",
    "Corner       =   14[HEX]          Balance      =   36[HEX]",
    "Trapezoid    =   bf[HEX]          Parallelogram=   d0[HEX]",
    "V.lin(s)     =   37[HEX]",
    "EHT          =   58[HEX]          ABL          =   af[HEX]",
    "G1           =   c0[HEX]          G2           =    5[HEX]",
    "H.DAF GAIN   =   8c[HEX]          V.DAF GAIN   =   e2[HEX]",
    "H.DAF POSI   =   7b[HEX]          V.DAF POSI   =   d1[HEX]",
    "Contrast     =   5a[HEX]          Brightness   =   6b[HEX]",
    "Sub-Contrast =  R :  7c  G :  8d  B :  9e",
    "Low-Light    =  R :  27  G :  38  B :  49",
    "Color:6550K  Sync on:Green     Video level:1.0Vpp  DPMS:ON STATE",
    "Signal:NOT REGISTERED   HS:[+], VS:[-],nonVGA  PRPOINT: 0",
};

TEST(InfoService, SnapshotShowsWhatTheMonitorReports) {
  e2e_terminal t;
  e2e_kq5_state(t, distinct_registers(), 0x0310);
  e2e_sim_control(t).set("signal", "32 50 +-");
  choose(t, 8);
  ASSERT_TRUE(t.wait_text("anykey -> CR )"));
  ASSERT_TRUE(t.wait_line_mode());
  for (int i = 0; i < 23; ++i) EXPECT_EQ(t.row_text(i + 1), SNAPSHOT[i]) << "row " << i + 1;
  EXPECT_EQ(t.text(24, 1, 47), CONTINUE_PROMPT);
  EXPECT_EQ(t.row_text(25), "");
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.cursor_row(), 24);
  EXPECT_EQ(t.cursor_col(), 48);
  EXPECT_TRUE(t.is_plain(1, 1, 80));

  // Return alone: a further snapshot below, the first one scrolling up.
  t.key_enter();
  ASSERT_TRUE(t.wait_for([&] { return t.row_text(25).find("anykey -> CR )") != std::string::npos; },
                         "the second prompt on the last row"));
  ASSERT_TRUE(t.wait_line_mode());
  EXPECT_EQ(t.text(1, 1, 47), CONTINUE_PROMPT);  // the first prompt, its Return echoed
  for (int i = 0; i < 23; ++i) EXPECT_EQ(t.row_text(i + 2), SNAPSHOT[i]) << "second snapshot, row " << i + 2;
  ASSERT_EQ(t.scrollback().size(), 23u);
  EXPECT_EQ(t.scrollback()[0], SNAPSHOT[0]);
  EXPECT_EQ(t.scrollback()[22], SNAPSHOT[22]);

  // Any text and Return ends the screen.
  t.type("abc\r");
  back_in_menu_and_leave(t, 8);
}

TEST(InfoService, SignalAndPresetReadings) {
  struct {
    const char* control;  // "signal ..." or "preset N"
    const char* fh_line;
    const char* status_end;  // the end of the status line, after "DPMS:"
    const char* signal_line;
  } const cases[] = {
      {"preset 2",  // 640x480 60 Hz, a factory preset
       "fH freq.     = 31.5kHz COUNT 3178[D]     c6a[HEX]", "ON STATE",
       "Signal:FACTORY PRESET   HS:[-], VS:[-],   VGA  PRPOINT: b"},
      {"signal 0 0 --",  // no signal at all
       "fH freq.     =  0.0kHz COUNT    0[D]       0[HEX]", "OFF STATE",
       "Signal:NOT REGISTERED   HS:[-], VS:[-],nonVGA  PRPOINT: 0"},
      {"signal 0 60 -+",  // vertical sync only
       "fH freq.     =  0.0kHz COUNT    0[D]       0[HEX]", "STAND BY",
       "Signal:NOT REGISTERED   HS:[-], VS:[+],nonVGA  PRPOINT: 0"},
      {"signal 3 60 ++",  // a count of 32768 and more is negative in [D]
       "fH freq.     =  3.0kHz COUNT -32203[D]    8235[HEX]", "ON STATE",
       "Signal:NOT REGISTERED   HS:[+], VS:[+],nonVGA  PRPOINT: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    e2e_terminal t;
    std::string control = c.control;
    auto blank = control.find(' ');
    e2e_sim_control(t).set(control.substr(0, blank), control.substr(blank + 1));
    choose(t, 8);
    ASSERT_TRUE(t.wait_text("anykey -> CR )"));
    ASSERT_TRUE(t.wait_line_mode());
    EXPECT_EQ(t.row_text(3), c.fh_line);
    std::string status = t.row_text(22);
    EXPECT_EQ(status.substr(0, 51), "Color:9300K  Sync on:Separate  Video level:0.7Vpp  ");  // a fresh monitor
    EXPECT_EQ(status.substr(51), std::string("DPMS:") + c.status_end);
    EXPECT_EQ(t.row_text(23), c.signal_line);
    t.type("x\r");
    back_in_menu_and_leave(t, 8);
  }
}

TEST(InfoService, EndOfInputAtThePromptEndsTheProgram) {
  e2e_terminal t;
  choose(t, 8);
  ASSERT_TRUE(t.wait_text("anykey -> CR )"));
  ASSERT_TRUE(t.wait_line_mode());
  t.close_input();  // the terminal's end-of-file key on the typed line
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());
}

TEST(InfoService, PromptKeepsTheStationBytesOnANonUtf8Terminal) {
  e2e_options o;
  o.lang = "C";
  e2e_terminal t(o);
  choose(t, 8);
  ASSERT_TRUE(t.wait_text("anykey -> CR )"));
  EXPECT_NE(t.output().find("    ( Continue \xa5\xa5 CR  :  End \xa5\xa5 anykey -> CR ) "), std::string::npos);
  EXPECT_EQ(t.output().find("\xef\xbd\xa5"), std::string::npos);
  ASSERT_TRUE(t.wait_line_mode());
  t.type("e\r");
  back_in_menu_and_leave(t, 8);
}

TEST(VersionScreen, ShowsVersionAndErrorBits) {
  struct {
    const char* signal;
    int hosc_high;  // register 0x11
    std::vector<std::string> rows;
  } const cases[] = {
      {"31.469 59.94 --", 0x11, {"ID DATA = 17h      Version No. 23", "err code = 0h", ""}},
      {"20 170 +-", 0xFF,  // fH under, fV over, H.osc over
       {"ID DATA = 1917h      Version No. 23", "err code = 19h", "", "   fh out of range (under)",
        "   fv out of range ( over)", "H.osc out of range ( over)"}},
      {"100 40 ++", 0x11,  // fH over, fV under
       {"ID DATA = 617h      Version No. 23", "err code = 6h", "", "   fh out of range ( over)",
        "   fv out of range (under)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    e2e_terminal t;
    std::vector<int> dac(0x26, 0x80);
    dac[0x11] = c.hosc_high;
    e2e_kq5_state(t, dac, 0);
    e2e_sim_control(t).set("signal", c.signal);
    choose(t, 9);
    ASSERT_TRUE(t.wait_text("Hit any key"));
    ASSERT_TRUE(t.wait_key_mode());
    int r = 1;
    for (const auto& want : c.rows) {
      EXPECT_EQ(t.row_text(r), want) << "row " << r;
      ++r;
    }
    // The blinking prompt right after the last line, then a plain " > ".
    EXPECT_EQ(t.row_text(r), "Hit any key >");
    EXPECT_TRUE(t.span_is(r, 1, 11, [](const e2e_cell& k) { return k.blink && !k.reverse; }, "blinking"));
    EXPECT_TRUE(t.is_plain(r, 12, 3));
    EXPECT_EQ(t.cursor_row(), r);
    EXPECT_EQ(t.cursor_col(), 15);
    t.type("z");  // one key, no Return
    back_in_menu_and_leave(t, 9);
  }
}

TEST(VersionScreen, PageDownIsOneKey) {
  // PgDn arrives as two codes; both are taken, so the second (81, 'Q')
  // is not left for the main menu, where it would run the item again.
  e2e_terminal t;
  choose(t, 9);
  ASSERT_TRUE(t.wait_text("Hit any key"));
  ASSERT_TRUE(t.wait_key_mode());
  t.send("\x1b[6~");
  back_in_menu_and_leave(t, 9);
}

TEST(LinkFailure, ReplyMissingElevenTimesIsReportedAndPrompted) {
  e2e_terminal t;
  e2e_sim_control(t).set("silent", "11");
  choose(t, 9);
  ASSERT_TRUE(t.wait_text("OK ? enter CRLF"));
  ASSERT_TRUE(t.wait_line_mode());
  EXPECT_EQ(t.row_text(1), "READDATA: cmd:57 par    0");
  EXPECT_EQ(t.text(1, 26, 1), " ");
  EXPECT_EQ(t.row_text(2), "readdata: ack errorffffrdbf    0    1    2    3");
  EXPECT_EQ(t.row_text(3), "OK ? enter CRLF");
  EXPECT_EQ(t.bells(), 1);
  EXPECT_TRUE(t.wait_quiet(150ms));
  EXPECT_FALSE(t.contains("ID DATA"));  // waits for the operator
  t.type("anything\r");
  ASSERT_TRUE(t.wait_text("Hit any key"));
  ASSERT_TRUE(t.wait_key_mode());
  EXPECT_EQ(t.row_text(4), "ID DATA = 17h      Version No. 23");
  EXPECT_EQ(t.bells(), 1);
  t.type(" ");
  back_in_menu_and_leave(t, 9);
}

TEST(LinkFailure, EndOfInputAtTheLinkPromptIsNoSuccess) {
  // The link was failing and the operation did not finish: the exit
  // status says so, and the terminal is restored.
  e2e_terminal t;
  e2e_sim_control(t).set("unplugged", "on");
  choose(t, 9);
  ASSERT_TRUE(t.wait_text("OK ? enter CRLF"));
  ASSERT_TRUE(t.wait_line_mode());
  t.close_input();
  EXPECT_TRUE(t.wait_exit_status(3));
  EXPECT_TRUE(t.terminal_restored());
}

TEST(LinkFailure, UnpluggedAdapterIsReportedUntilTheFaultIsCleared) {
  e2e_terminal t;
  e2e_sim_control control(t);
  control.set("unplugged", "on");
  choose(t, 9);
  ASSERT_TRUE(t.wait_text("OK ? enter CRLF"));
  ASSERT_TRUE(t.wait_line_mode());
  EXPECT_EQ(t.row_text(1), "");
  EXPECT_EQ(t.row_text(2), "rdt: time out 0");
  EXPECT_EQ(t.row_text(3), "OK ? enter CRLF");
  EXPECT_EQ(t.bells(), 1);
  // Still unplugged: the next report comes after the operator's Return.
  t.key_enter();
  ASSERT_TRUE(t.wait_for([&] { return t.bells() == 2; }, "a second report"));
  ASSERT_TRUE(t.wait_text("rdt: time out 1"));
  ASSERT_TRUE(t.wait_line_mode());
  control.set("unplugged", "off");
  t.key_enter();
  ASSERT_TRUE(t.wait_text("Hit any key"));
  ASSERT_TRUE(t.wait_key_mode());
  EXPECT_TRUE(t.contains("ID DATA = 17h      Version No. 23"));
  t.type(" ");
  back_in_menu_and_leave(t, 9);
}

TEST(CommandLine, MissingPortEndsAtOnceWithAMessage) {
  e2e_terminal t;
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--port", "/nonexistent"}));
  e2e_exit e = t.wait_exit();
  EXPECT_TRUE(e.ended && !e.signalled && e.status != 0) << e.describe();
  EXPECT_TRUE(t.contains("/nonexistent")) << t.dump();
  EXPECT_TRUE(t.terminal_restored());
}

}  // namespace
