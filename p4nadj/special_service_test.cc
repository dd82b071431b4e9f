// The special service menu through the link and the simulated monitor:
// the menu's answers, the DAC change list, the key screen and the raw
// command entry.
#include <cstring>

#include "p4nadj/procs_testkit.h"

namespace {

struct special_service : procs_test {
  timed_script t;

  void SetUp() override {
    procs_test::SetUp();
    limit_hi_flag = 0;
    limit_lo_flag = 0;
  }

  static std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
  }

  // The bytes the monitor received from `from` on.
  static std::vector<uint8_t> wire_from(std::size_t from) {
    const auto& w = sim_mon().to_monitor;
    return std::vector<uint8_t>(w.begin() + static_cast<std::ptrdiff_t>(from), w.end());
  }
};

const std::string CLEAR = "\x1b[2J\x1b[H";
const char MENU[] = "<< SPECIAL SERVICE MENU >>\n\n1:TIME SET\n2:DAC CHANGE\n3:KEY\n\n"
                    "What data, do you want to change ( 1 - 3  ,  e:exit ) ? -> ";

// ---- the menu ----------------------------------------------------------------------

TEST_F(special_service, menu_answers_take_the_first_character) {
  // "1" (TIME SET) and unknown answers only redraw; Return alone waits for
  // one more line, which is thrown away (here "2", so the DAC list must not
  // open); "E" leaves.
  t.type("1\n7\n\n2\nyes\nE\n");
  special_service_menu();
  std::string out = t.take();
  EXPECT_EQ(count_of(out, CLEAR + MENU), 5u);
  EXPECT_EQ(out.find("DAC CHANGE MENU"), std::string::npos);
  EXPECT_EQ(out.find("\n" + CLEAR), out.find(MENU) + std::strlen(MENU));  // "1": a line break, then the menu again
  EXPECT_TRUE(sim_mon().frames.empty());
}

TEST_F(special_service, menu_opens_each_screen_and_the_unlisted_command_entry) {
  t.type("x\nff\n" "3\ne" "2\ne" "e\n");
  special_service_menu();
  std::string out = t.take();
  std::size_t entry = out.find("Command No. -> 0x");
  std::size_t keys = out.find("<<  KEY MOVE  >>");
  std::size_t dac = out.find("<< P4N Series ADJUST PROGRAM  DAC CHANGE MENU >> ( e:exit ) <Ver0.5>");
  ASSERT_NE(entry, std::string::npos);
  ASSERT_NE(keys, std::string::npos);
  ASSERT_NE(dac, std::string::npos);
  EXPECT_LT(entry, keys);
  EXPECT_LT(keys, dac);
  EXPECT_EQ(count_of(out, MENU), 4u);
  EXPECT_EQ(t.pos, t.input.size());
}

// ---- DAC change --------------------------------------------------------------------

TEST_F(special_service, dac_change_lists_every_register_and_is_not_stored) {
  for (int r = 0; r < DAC_REGISTERS; r++) sim_mon().dac[r] = static_cast<uint16_t>(0x10 + r);
  dac_change_menu_rec.cursor = 0;
  // "e" first marks item 14 as chosen, then leaves.
  t.type("e");
  dac_change_menu();
  std::string out = t.take();

  std::vector<std::string> reads = frames_from(0);
  ASSERT_EQ(reads.size(), 26u);
  for (int r = 0; r < DAC_REGISTERS; r++) {
    char f[16];
    std::snprintf(f, sizeof f, "R 50 %02x", r);
    EXPECT_EQ(reads[r], f);
  }
  EXPECT_EQ(out.find(CLEAR + "\x1b[24;2H"), 0u);
  EXPECT_NE(out.find("\x1b[24;2H  These data are not memoried ."), std::string::npos);
  // Label and value in one row: 13 rows in each column.
  struct shown_row {
    int column, row;
    std::string label;
    const char* value;
  };
  const shown_row rows[] = {
      {1, 3, " H.position        ", "  10"},     {1, 15, " V.pcc balance     ", "  1c"},
      {41, 3, " H.drive duty      ", "  1d"},    {41, 4, " ABL               ", "  1e"},
      {41, 5, " TILT" + std::string(20, ' '), "  1f"},  {41, 8, " R low light" + std::string(13, ' '), "  22"},
      {41, 15, " B sub contrast    ", "  29"},
  };
  for (const shown_row& r : rows) {
    // A TAB goes out as the blanks up to the next tab stop, within the
    // label's 25 columns.
    std::string label = r.label.size() < 25 ? r.label + std::string(25 - r.label.size(), ' ') : r.label;
    std::string at = "\x1b[" + std::to_string(r.row) + ";" + std::to_string(r.column) + "H";
    std::string value_at = "\x1b[" + std::to_string(r.row) + ";" + std::to_string(r.column + 29) + "H";
    EXPECT_NE(out.find(at + label + value_at + r.value), std::string::npos) << r.label;
  }
  EXPECT_NE(out.find("\x1b[4m\x1b[27m\x1b[4;41H ABL                     \x1b[0m"), std::string::npos);
  EXPECT_EQ(dac_change_menu_rec.cursor, 14);
  EXPECT_TRUE(writes_from(0).empty());
  EXPECT_EQ(out.substr(out.size() - CLEAR.size() - 4), CLEAR + "\x1b[0m");
}

struct dac_case {
  const char* what;
  int16_t item;
  uint16_t start;
  int16_t hi_flag, lo_flag;  // as the last adjusting screen left them
  std::string keys;          // after the Return that chooses the item
  std::vector<uint16_t> sent;
  int16_t hi_after, lo_after;
};

TEST_F(special_service, dac_change_steps_within_the_limits_and_flags) {
  const dac_case cases[] = {
      {"at 255 with the high flag up steps and letters do nothing; down sends 254", 0, 0xFF, 1, 0,
       KS_UP + KS_RIGHT + "Ii" + KS_DOWN, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, 0, 0},
      {"the first key after choosing adjusts, even Return", 3, 0x80, 0, 0, "\r" + KS_LEFT, {0x80, 0x7F}, 0, 0},
      {"I at 240 gives 255 and raises the high flag", 21, 240, 0, 0, "I" + KS_UP, {0xFF, 0xFF}, 1, 0},
      {"D at 15 gives 0 and raises the low flag", 25, 15, 0, 0, "d" + KS_DOWN, {0x00, 0x00}, 0, 1},
      {"a step up from 0 clears the low flag", 24, 0, 0, 1, KS_RIGHT, {0x01}, 0, 0},
      {"flags from an earlier screen hold until the first value is sent", 1, 0x80, 0, 1,
       KS_DOWN + KS_DOWN + "D", {0x80, 0x7F, 0x6F}, 0, 0},
      {"other keys send the value unchanged", 9, 0x42, 0, 0, "z", {0x42}, 0, 0},
  };
  for (const dac_case& c : cases) {
    SCOPED_TRACE(c.what);
    sim_mon().frames.clear();
    sim_mon().dac[c.item] = c.start;
    dac_change_menu_rec.cursor = c.item;
    limit_hi_flag = c.hi_flag;
    limit_lo_flag = c.lo_flag;
    t.type("\r" + c.keys + "\r" + "e");
    dac_change_menu();
    t.take();
    std::vector<std::string> expect;
    for (uint16_t v : c.sent) {
      char f[24];
      std::snprintf(f, sizeof f, "W 10 %02x %04x", c.item, v);
      expect.push_back(f);
    }
    EXPECT_EQ(writes_from(0), expect);
    EXPECT_EQ(sim_mon().dac[c.item], c.sent.back());
    EXPECT_EQ(limit_hi_flag, c.hi_after);
    EXPECT_EQ(limit_lo_flag, c.lo_after);
    EXPECT_EQ(t.pos, t.input.size());
  }
}

TEST_F(special_service, dac_change_value_is_repainted_after_each_step) {
  sim_mon().dac[5] = 0x80;
  dac_change_menu_rec.cursor = 5;
  // Item 5 edited and ended with Return; the bar down to item 6, chosen
  // with Return; a Return at once ends its editing (nothing is sent), "e".
  t.type("\r" + KS_UP + "\r" + KS_DOWN + "\r" + "\r" + "e");
  dac_change_menu();
  std::string out = t.take();
  // The edited value in reverse video on its underlined row, then shown
  // normally again once Return ends the editing.
  EXPECT_NE(out.find("\x1b[8;1H V.position              \x1b[7m\x1b[8;30H  81\x1b[4m\x1b[27m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[8;1H V.position              \x1b[8;30H  81"), std::string::npos);
  EXPECT_EQ(writes_from(0), (std::vector<std::string>{"W 10 05 0081"}));
}

// ---- key screen -----------------------------------------------------------------------

TEST_F(special_service, key_screen_presses_front_panel_keys) {
  t.type("\x1b\x1b" + KS_DOWN + KS_UP + "\r" + "z\x1b\x1b" + "\x1b\x1b" + "E");
  key_move_screen();
  std::string out = t.take();
  EXPECT_EQ(out, CLEAR + "<<  KEY MOVE  >>\n\n      [1] key ... ESC\n    [Down]key ... cursor(Down)\n"
                 "    [ Up ]key ... cursor(Up)\n      [2] key ... CR\n\n    (  End )\n"
                 "1 key push=1 \n1 key push=2 \n1 key push=3 \n");
  EXPECT_EQ(writes_from(0), (std::vector<std::string>{"W 16 00 0000", "W 16 01 0000", "W 16 02 0000",
                                                       "W 16 03 0000", "W 16 00 0000", "W 16 00 0000"}));
  // The pause of 100 back-off units after every key but the one that leaves.
  EXPECT_EQ(sim_pause_passes(), 7u * 100u * P4N_BACKOFF_UNIT);
}

// ---- command entry ----------------------------------------------------------------

TEST_F(special_service, command_entry_sends_each_class_its_frame) {
  t.type("f1\n");
  t.then([] { sim_answer_next(0x1234); });
  t.type("57\n0\n\n" "10\n5\n80\n" "ff\n");
  command_entry_screen();
  std::string out = t.take();
  EXPECT_EQ(frames_from(0), (std::vector<std::string>{"A f1", "R 57 00", "W 10 05 0080"}));
  EXPECT_EQ(wire_from(0), (std::vector<uint8_t>{0xF1, 0xF1, 0x57, 0x00, 0x57, 0x10, 0x05, 0x00, 0x80, 0x95}));
  EXPECT_EQ(out, CLEAR + "Command No. -> 0x" +
                 CLEAR + "Command No. -> 0xCommand Parameter -> 0xread data = 1234" +
                 CLEAR + "Command No. -> 0xCommand Parameter -> 0xData -> 0x" +
                 CLEAR + "Command No. -> 0x");
  EXPECT_EQ(t.pos, t.input.size());
}

TEST_F(special_service, command_entry_classes_split_at_40_and_f0) {
  t.type("3f\n1\n2\n" "40\n1\n\n" "ef\n2\n\n" "f0\n" "fe\n" "ff\n");
  command_entry_screen();
  t.take();
  EXPECT_EQ(frames_from(0), (std::vector<std::string>{"W 3f 01 0002", "R 40 01", "R ef 02", "A f0", "A fe"}));
}

TEST_F(special_service, command_entry_asks_again_until_an_answer_holds_a_number) {
  // The command, parameter and data are their low byte, low byte and low
  // 16 bits; answers without a number (and ones too long for the buffer)
  // are asked again.
  t.type("zz\n" "\n" "0123456789\n" "311\n" "q\n" "1c9\n" "\n" "abcd1234\n" "1ff\n");
  command_entry_screen();
  std::string out = t.take();
  EXPECT_EQ(frames_from(0), (std::vector<std::string>{"W 11 c9 1234"}));
  EXPECT_EQ(sim_mon().ee[0xC9], 0x34);
  EXPECT_EQ(count_of(out, "Command No. -> 0x"), 5u);
  EXPECT_EQ(count_of(out, "Command Parameter -> 0x"), 2u);
  EXPECT_EQ(count_of(out, "Data -> 0x"), 2u);
}

}  // namespace
