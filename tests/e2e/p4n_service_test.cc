// p4nadj's service screens in a real terminal: the input-frequency
// histogram with a change of timing, one EEPROM byte written and read back,
// a DAC register changed in the special service menu, and every way out of
// the measuring screen leaving the terminal as it was.
#include <signal.h>

#include <sstream>
#include <string>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

// Service menu items are 16, eight a column: item i at row 3 + i % 8.
int item_row(int i) { return 3 + i % 8; }
int item_col(int i) { return i < 8 ? 1 : 41; }

const int INPUT_FREQ_ITEM = 10;
const int READ_ITEM = 11;
const int WRITE_ITEM = 12;
const int SPECIAL_SERVICE_ITEM = 15;

// The service menu with the bar on item i, reading keys. The bar is
// checked over the first 21 columns, which every item's bar covers.
::testing::AssertionResult bar_on(e2e_terminal& t, int i) {
  if (auto r = t.wait_reverse(item_row(i), item_col(i), 21); !r) return r;
  return t.wait_key_mode();
}

// Starts p4nadj's service menu set on the simulator with the bar on item i.
void start_on(e2e_terminal& t, int i) {
  t.write_file("menuptr.usp", std::to_string(i) + "\r\n");
  e2e_p4n_timings(t);
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim", "--service"}));
  ASSERT_TRUE(bar_on(t, i));
}

// Waits for a question that reads a typed line and answers it.
void reply(e2e_terminal& t, const std::string& prompt, const std::string& line) {
  ASSERT_TRUE(t.wait_text(prompt));
  ASSERT_TRUE(t.wait_line_mode());
  t.type(line + "\r");
}

TEST(P4nService, InputFrequenciesEepromAndDacChange) {
  e2e_terminal t;
  start_on(t, INPUT_FREQ_ITEM);

  // The generator starts on 31.469 kHz / 59.94 Hz: counts 8135 and 16683,
  // both on row 12.
  t.key_enter();
  ASSERT_TRUE(t.wait_text_at(12, 1, "FH:8135 count:"));
  ASSERT_TRUE(t.wait_text_at(12, 40, "FV:16683 count:"));
  // 31.5 kHz / 60 Hz: 8127 is 8 below the reference (row 20), 16667 is 16
  // below it, an error.
  e2e_sim_control sim(t);
  sim.set("signal", "31.5 60");
  ASSERT_TRUE(t.wait_text_at(20, 1, "FH:8127 count:"));
  ASSERT_TRUE(t.wait_text_at(23, 40, "FV ERROR count:"));
  EXPECT_TRUE(t.wait_text_at(23, 60, "fv:16667"));
  // A key stops the measuring at the prompt, which stands after the last
  // figures printed (here it runs on into row 24).
  t.type("z");
  ASSERT_TRUE(t.wait_for([&] { return t.output().find("\x1b[5;46mHit any key\x1b[m > ") != std::string::npos; },
                         "the Hit any key prompt"));
  ASSERT_TRUE(t.wait_quiet());
  std::string seen = t.text(20, 15, 4);
  // "g" goes on with the same histogram: row 20 keeps counting.
  t.type("g");
  ASSERT_TRUE(t.wait_for([&] { return t.text(20, 15, 4) != seen; }, "row 20 counting on"));
  EXPECT_TRUE(t.contains("FH:8135 count:"));
  // A key stops it again, and any key but "g" at the prompt leaves.
  t.type("x");
  t.type("x");
  ASSERT_TRUE(bar_on(t, INPUT_FREQ_ITEM));

  // EEPROM byte 0x2C4 written, then read back.
  t.key_down();
  t.key_down();
  ASSERT_TRUE(bar_on(t, WRITE_ITEM));
  t.key_enter();
  reply(t, "input address > 0x", "2c4");
  reply(t, "  ->  New data : 0x", "1234");
  ASSERT_TRUE(bar_on(t, WRITE_ITEM));
  t.key_up();
  ASSERT_TRUE(bar_on(t, READ_ITEM));
  t.key_enter();
  reply(t, "input address > 0x", "2c4");
  ASSERT_TRUE(t.wait_text("data = 0x34"));
  ASSERT_TRUE(t.wait_key_mode());
  t.type(" ");
  ASSERT_TRUE(bar_on(t, READ_ITEM));

  // The special service menu: H.position one step up, live.
  for (int i = READ_ITEM; i < SPECIAL_SERVICE_ITEM; i++) t.key_down();
  ASSERT_TRUE(bar_on(t, SPECIAL_SERVICE_ITEM));
  t.key_enter();
  reply(t, "What data, do you want to change ( 1 - 3  ,  e:exit ) ? -> ", "2");
  ASSERT_TRUE(t.wait_text_at(1, 1, "<< P4N Series ADJUST PROGRAM  DAC CHANGE MENU >> ( e:exit ) <Ver0.5>"));
  ASSERT_TRUE(t.wait_text_at(24, 2, "  These data are not memoried ."));
  ASSERT_TRUE(t.wait_text_at(3, 1, " H.position" + std::string(20, ' ') + "80"));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
  t.key_up();
  ASSERT_TRUE(t.wait_text_at(3, 30, "  81"));
  // The value being edited in reverse video (the underline of the chosen
  // item stays on with it).
  EXPECT_TRUE(t.span_is(3, 30, 4, [](const e2e_cell& c) { return c.reverse; }, "reverse video"));
  t.key_enter();
  t.type("e");
  reply(t, "What data, do you want to change ( 1 - 3  ,  e:exit ) ? -> ", "e");
  ASSERT_TRUE(bar_on(t, SPECIAL_SERVICE_ITEM));
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());

  std::string state = t.read_file("p4nsim.txt");
  EXPECT_EQ(e2e_state_cells(state, "ee", 0x300)[0x2C4], 0x34);
  EXPECT_EQ(e2e_state_cells(state, "dac", 26)[0], 0x81);
}

TEST(P4nService, MeasuringEndsOnCtrlCHangupAndEndOfInput) {
  struct {
    const char* how;
    bool pipe;
  } const cases[] = {{"Ctrl-C", false}, {"hang-up", false}, {"end of input", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    e2e_options o;
    o.stdin_pipe = c.pipe;
    e2e_terminal t(o);
    start_on(t, INPUT_FREQ_ITEM);
    t.key_enter();
    ASSERT_TRUE(t.wait_text_at(12, 1, "FH:8135 count:"));
    std::string how = c.how;
    if (how == "Ctrl-C") {
      t.key_ctrl('c');
      EXPECT_TRUE(t.wait_exit_signal(SIGINT, 3000ms));
      EXPECT_TRUE(t.terminal_restored());
    } else if (how == "hang-up") {
      t.hangup();
      EXPECT_TRUE(t.wait_exit_signal(SIGHUP, 3000ms));
    } else {
      t.close_input();
      EXPECT_TRUE(t.wait_exit_status(0, 3000ms));
      EXPECT_TRUE(t.terminal_restored());
    }
  }
}

}  // namespace
