// The end-to-end terminal itself, against the probe program.
#include <signal.h>

#include "harness/terminal.h"

namespace {

// Starts the probe and waits for its first screen.
void start_probe(e2e_terminal& t, bool input_is_terminal = true) {
  // A failed ASSERT_TRUE returns from this helper only, and it can be used here because the
  // function returns void.
  ASSERT_TRUE(t.start(E2E_PROBE_PATH));
  // BLINK fills columns 15 to 19 of row 3 and the cursor is later expected at column 20, right
  // behind it. The probe thus ends its first screen with this word, and the other rows are there
  // once it shows.
  ASSERT_TRUE(t.wait_text("BLINK"));
  // Keys typed before the program takes raw keys would be echoed.
  if (input_is_terminal) {
    ASSERT_TRUE(t.wait_key_mode());
  }
}

TEST(E2eTerminal, ShowsTextAttributesAndEnvironment) {
  e2e_terminal t;
  start_probe(t);
  EXPECT_EQ(t.row_text(1), "probe ready");
  EXPECT_EQ(t.row_text(2), "TERM=xterm LANG=C.UTF-8 size=80x25 stdin=tty");
  EXPECT_EQ(t.row_text(4), "cwd=" + t.dir());
  EXPECT_EQ(t.text(3, 1, 7), "REVERSE");
  EXPECT_TRUE(t.is_reverse(3, 1, 7));
  EXPECT_TRUE(t.is_plain(3, 8, 1));
  EXPECT_TRUE(t.is_underline(3, 9, 5));
  EXPECT_TRUE(t.cell(3, 15).blink);
  EXPECT_FALSE(t.cell(3, 15).reverse);
  EXPECT_FALSE(t.is_reverse(3, 1, 8));  // column 8 is a plain blank
  auto rev = t.reverse_spans();
  ASSERT_EQ(rev.size(), 1u);
  EXPECT_EQ(rev[0].row, 3);
  EXPECT_EQ(rev[0].col, 1);
  EXPECT_EQ(rev[0].len, 7);
  EXPECT_EQ(rev[0].text, "REVERSE");
  auto under = t.underline_spans();
  ASSERT_EQ(under.size(), 1u);
  EXPECT_EQ(under[0].col, 9);
  EXPECT_EQ(under[0].text, "UNDER");
  EXPECT_FALSE(t.cursor_visible());
  EXPECT_EQ(t.cursor_row(), 3);
  EXPECT_EQ(t.cursor_col(), 20);
}

TEST(E2eTerminal, KeysArriveAsATerminalSendsThem) {
  e2e_terminal t;
  start_probe(t);
  // Each case pairs a key press with the bytes the probe must report for it, in hex.
  struct {
    std::function<void(e2e_terminal&)> press;
    const char* bytes;
  } const cases[] = {
      {[](e2e_terminal& k) { k.key_up(); }, "1b 5b 41"},
      {[](e2e_terminal& k) { k.key_down(); }, "1b 5b 42"},
      {[](e2e_terminal& k) { k.key_right(); }, "1b 5b 43"},
      {[](e2e_terminal& k) { k.key_left(); }, "1b 5b 44"},
      {[](e2e_terminal& k) { k.key_esc(); }, "1b"},
      {[](e2e_terminal& k) { k.key_enter(); }, "0d"},
      {[](e2e_terminal& k) { k.key_backspace(); }, "7f"},
      {[](e2e_terminal& k) { k.key_ctrl('a'); }, "01"},
      {[](e2e_terminal& k) { k.type("Ee"); }, "45 65"},
  };
  for (const auto& c : cases) {
    c.press(t);
    // The closing bracket matters: without it "1b" would also match the start of "1b 5b 44", left
    // by an arrow key. No two neighbouring cases share their bytes, so the report of the previous
    // key cannot satisfy the wait.
    EXPECT_TRUE(t.wait_text_at(5, 1, std::string("got: [") + c.bytes + "]")) << c.bytes;
  }
  // Once the program asks for application cursor keys, they come as SS3.
  t.type("a");
  // The key's form follows the emulator's cursor-key mode, which changes only as the program's
  // output is read. Pressed before this wait, the key could still go out as ESC [ A.
  ASSERT_TRUE(t.wait_text("app keys"));
  t.key_up();
  EXPECT_TRUE(t.wait_text("got: [1b 4f 41]"));
}

TEST(E2eTerminal, TimedOutWaitFailsWithTheScreen) {
  e2e_terminal t;
  start_probe(t);
  auto begin = e2e_terminal::clock::now();
  ::testing::AssertionResult r = t.wait_text("never shown", 300ms);
  auto took = e2e_terminal::clock::now() - begin;
  EXPECT_FALSE(r);
  // The lower bound shows that the wait used its whole time; the upper one leaves room for a slow
  // machine, yet stays far below the default timeout of 10 s.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 2000ms);
  std::string m = r.message();
  EXPECT_NE(m.find("timed out after 300 ms waiting for: \"never shown\""), std::string::npos) << m;
  EXPECT_NE(m.find("  1 |probe ready "), std::string::npos) << m;
  // The marks stand under row 3 column by column: seven r, five u and five b, with blanks for the
  // plain columns 8 and 14.
  EXPECT_NE(m.find("    |rrrrrrr uuuuu bbbbb "), std::string::npos) << m;
  EXPECT_NE(m.find("(hidden)"), std::string::npos) << m;
}

TEST(E2eTerminal, WaitEndsEarlyWhenTheProgramEnds) {
  e2e_terminal t;
  start_probe(t);
  t.type("q");
  auto begin = e2e_terminal::clock::now();
  ::testing::AssertionResult r = t.wait_text("never shown", 2500ms);
  EXPECT_FALSE(r);
  // The bound lies below the 2500 ms timeout, so a wait that merely ran out of time fails here.
  EXPECT_LT(e2e_terminal::clock::now() - begin, 1500ms);
  EXPECT_NE(std::string(r.message()).find("ended before"), std::string::npos) << r.message();
  EXPECT_TRUE(t.wait_exit_status(0));
}

TEST(E2eTerminal, CleanExitLeavesTheTerminalRestored) {
  e2e_terminal t;
  start_probe(t);
  t.type("q");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());
}

TEST(E2eTerminal, UnrestoredTerminalIsReported) {
  e2e_terminal t;
  start_probe(t);
  t.type("x");
  EXPECT_TRUE(t.wait_exit_status(3));
  ::testing::AssertionResult r = t.terminal_restored();
  EXPECT_FALSE(r);
  std::string m = r.message();
  // One call has to report every difference it finds; a check that stopped at the first would miss
  // some of these four.
  EXPECT_NE(m.find("c_lflag"), std::string::npos) << m;
  EXPECT_NE(m.find("c_iflag"), std::string::npos) << m;
  EXPECT_NE(m.find("the cursor is hidden"), std::string::npos) << m;
  EXPECT_NE(m.find("attributes are still on"), std::string::npos) << m;
}

TEST(E2eTerminal, SignalEndsTheProgram) {
  e2e_terminal t;
  start_probe(t);
  t.signal(SIGTERM);
  // An exit status, not death by signal: the probe catches SIGTERM and ends by itself, which gives
  // it the chance to restore the terminal.
  EXPECT_TRUE(t.wait_exit_status(5));
  EXPECT_TRUE(t.terminal_restored());
}

TEST(E2eTerminal, EndOfInputOnTheTerminalAndOnAPipe) {
  {
    e2e_terminal t;  // a line read on the terminal ends with its EOF key
    start_probe(t);
    t.type("l");
    ASSERT_TRUE(t.wait_text("line? "));
    t.close_input();
    EXPECT_TRUE(t.wait_exit_status(4));
    EXPECT_TRUE(t.terminal_restored());
  }
  {
    e2e_options o;
    o.stdin_pipe = true;
    e2e_terminal t(o);
    // A pipe echoes nothing, so there is no key mode to wait for.
    start_probe(t, false);
    EXPECT_EQ(t.row_text(2), "TERM=xterm LANG=C.UTF-8 size=80x25 stdin=pipe");
    t.type("w");
    ASSERT_TRUE(t.wait_text("wrote"));
    t.close_input();
    EXPECT_TRUE(t.wait_exit_status(4));
    EXPECT_TRUE(t.wait_text("eof"));
  }
}

TEST(E2eTerminal, HangupEndsTheProgram) {
  e2e_terminal t;
  start_probe(t);
  t.hangup();
  // SIGHUP (the probe does not catch it) or the end of input, whichever
  // the probe meets first.
  e2e_exit e = t.wait_exit();
  EXPECT_TRUE(e.ended && ((e.signalled && e.status == SIGHUP) || (!e.signalled && e.status == 4))) << e.describe();
}

TEST(E2eTerminal, LineReadFilesScrollbackAndBell) {
  e2e_terminal t;
  // The old content shows below that the probe replaces the file; appending would give "oldhello".
  t.write_file("probe.out", "old");
  start_probe(t);
  t.type("l");
  ASSERT_TRUE(t.wait_text("line? "));
  // Comparing with the whole mask demands both flags, since either one alone would also be
  // nonzero. Without ECHO, "abc" would be missing from row 6.
  ASSERT_TRUE(t.wait_for([&] { return (t.modes().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO); },
                         "the probe's canonical mode"));
  t.type("abc\r");
  EXPECT_TRUE(t.wait_text("line: abc"));
  EXPECT_EQ(t.row_text(6), "line? abc");  // echoed by the terminal
  t.type("w");
  ASSERT_TRUE(t.wait_text("wrote"));
  EXPECT_EQ(t.read_file("probe.out"), "hello\r\n");
  EXPECT_EQ(t.bells(), 0);
  t.type("b");
  EXPECT_TRUE(t.wait_for([&] { return t.bells() == 1; }, "one bell"));
  t.type("s");
  ASSERT_TRUE(t.wait_text("line 30"));
  EXPECT_EQ(t.row_text(25), "line 30");
  EXPECT_EQ(t.row_text(1), "line 6");
  ASSERT_GE(t.scrollback().size(), 5u);
  EXPECT_EQ(t.scrollback().back(), "line 5");
  EXPECT_TRUE(t.wait_quiet(100ms));
  EXPECT_EQ(t.output().find("\x1b[?25l") != std::string::npos, true);
}

// The program works on a key for a while, busy and then asleep, without
// a word: the wait ends only once it waits for input again, with all it
// wrote by then on the screen.
TEST(E2eTerminal, WaitIdleEndsWhenTheProgramWaitsForInputAgain) {
  e2e_terminal t;
  ASSERT_TRUE(t.start(E2E_PROBE_PATH));
  ASSERT_TRUE(t.wait_text("probe ready"));
  ASSERT_TRUE(t.wait_idle());
  for (int i = 1; i <= 3; i++) {
    t.type("c");
    // The number grows with each key, so a wait that ended too early would leave only the previous
    // one on the screen. contains() looks once and reads no further output.
    ASSERT_TRUE(t.wait_idle());
    EXPECT_TRUE(t.contains("worked " + std::to_string(i))) << t.dump();
  }
  // The marks wait_idle sends through the terminal must be taken out before the program's output
  // is recorded.
  EXPECT_EQ(t.output().find("e2e-mark"), std::string::npos);
  t.type("q");
  EXPECT_TRUE(t.wait_exit_status(0));
}

}  // namespace
