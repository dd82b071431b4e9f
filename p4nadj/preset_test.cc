// Factory preset adjustment and preset erasing against the simulated P4N
// monitor: the store into the preset's block from the registers read back,
// the preset points accepted, the steps and limit flags (also from one row
// to the next), the timing check at 'e', the blank row, the "Another
// timing" question, and both erase choices with their marker words.
#include "p4nadj/procs_testkit.h"

extern menu_rec preset_menu_rec;

namespace {

using strings = std::vector<std::string>;

std::string dac_read(int reg) {
  char b[16];
  std::snprintf(b, sizeof b, "R 50 %02x", reg);
  return b;
}

std::string dac_write(int reg, int v) {
  char b[32];
  std::snprintf(b, sizeof b, "W 10 %02x %04x", reg, v);
  return b;
}

std::string ee_write(int cmd, int address, int v) {
  char b[32];
  std::snprintf(b, sizeof b, "W %02x %02x %04x", cmd, address & 0xFF, v);
  return b;
}

std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
  return n;
}

// The registers in menu order: H.SIZE, H.POSI, V.PCC, V.SIZE, V.POSI,
// TRAPEZOID, PARALLEL.
const int menu_registers[7] = {8, 0, 4, 1, 5, 3, 2};

struct p4n_preset_test : procs_test {
  void SetUp() override {
    procs_test::SetUp();
    preset_menu_rec.cursor = 0;
    limit_hi_flag = 0;
    limit_lo_flag = 0;
  }
};

TEST_F(p4n_preset_test, preset_3_stores_the_registers_read_back_into_its_block) {
  sim_set_preset(3);
  auto& m = sim_mon();
  const int start[7] = {0x80, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46};
  for (int i = 0; i < 7; i++) m.dac[menu_registers[i]] = static_cast<uint16_t>(start[i]);
  m.ee[0x95] = 0x11;
  m.ee[0x96] = 0x5A;  // offset 0 of preset 3's block
  m.ee[0x9E] = 0x22;
  uint64_t passes = sim_pause_passes();
  timed_script t;
  // Return after the prompt; H.SIZE: Up, 'I', Return.
  t.type("\n\r" + KS_UP + "I\r");
  // The monitor's V.PCC changes behind the menu before 'e': the store must
  // take the register as read back, not the menu's 0x42.
  t.then([&m] { m.dac[4] = 0x33; });
  t.type("en\n");
  preset_adjust();

  strings want = {"R 57 00"};
  for (int r : menu_registers) want.push_back(dac_read(r));
  want.push_back(dac_write(8, 0x81));
  want.push_back(dac_write(8, 0x91));
  want.push_back("R 57 00");
  want.push_back("W 17 00 0000");
  for (int r : {8, 4, 5, 0, 1, 3, 2}) want.push_back(dac_read(r));
  const int stored[7][2] = {{0x99, 0x91}, {0x9A, 0x33}, {0x9B, 0x44}, {0x97, 0x41},
                            {0x98, 0x43}, {0x9C, 0x45}, {0x9D, 0x46}};
  for (const auto& s : stored) want.push_back(ee_write(0x11, s[0], s[1]));
  EXPECT_EQ(frames_from(0), want);
  for (const auto& s : stored) EXPECT_EQ(m.ee[s[0]], s[1]) << std::hex << s[0];
  EXPECT_EQ(m.ee[0x95], 0x11);
  EXPECT_EQ(m.ee[0x96], 0x5A);
  EXPECT_EQ(m.ee[0x9E], 0x22);
  // The pause after the prompt (10) and before the read-back (100).
  EXPECT_EQ(sim_pause_passes() - passes, static_cast<uint64_t>(110 * P4N_BACKOFF_UNIT));
  EXPECT_EQ(t.pos, t.input.size());
  std::string out = t.take();
  for (const char* shown : {"Input any PRESET timing that you want to adjust. \n   Then hit RETURN key.\n",
                            "   P4N Series ADJUST PROGRAM PRESET MENU >>( e:exit q:quit )<Ver0.5>",
                            "   TRAPEZOID         ", "Another timing adjust ? (y/n) "})
    EXPECT_NE(out.find(shown), std::string::npos) << shown;
}

TEST_F(p4n_preset_test, only_points_0_to_7_open_the_menu) {
  struct point_case {
    uint16_t point;
    bool accepted;
  };
  const point_case cases[] = {{0, true}, {7, true}, {8, false}, {20, false}, {255, false}, {0xFFFF, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    std::size_t from = frame_count();
    next_answer(c.point);
    term_script t;
    // Accepted: 'q' leaves the menu and the procedure. Refused: Return,
    // then "n" to the further-timing question.
    t.type(c.accepted ? "\nq" : "\n\nn\n");
    preset_adjust();
    EXPECT_EQ(t.pos, t.input.size());
    std::string out = t.take();
    bool refused = out.find("It's not PRESET timing !!   Check your timing !!! \n   Hit RETURN key.\n") !=
                   std::string::npos;
    EXPECT_EQ(refused, !c.accepted);
    EXPECT_EQ(out.find("PRESET MENU") != std::string::npos, c.accepted);
    EXPECT_EQ(out.find("Another timing") != std::string::npos, !c.accepted);
    EXPECT_TRUE(writes_from(from).empty());
  }
}

TEST_F(p4n_preset_test, steps_clamp_and_set_the_limit_flags) {
  sim_set_preset(3);
  struct step_case {
    uint16_t start;
    std::string keys;
    std::vector<int> sent;
    int16_t hi, lo;
  };
  const step_case cases[] = {
      {240, "I", {255}, 1, 0},
      {15, "D", {0}, 0, 1},
      {241, "i", {255}, 1, 0},
      {16, "d", {0}, 0, 1},
      {254, KS_UP + KS_RIGHT + "I" + KS_DOWN, {255, 255, 255, 254}, 0, 0},
      {1, KS_LEFT + "d" + KS_LEFT + KS_RIGHT, {0, 0, 0, 1}, 0, 0},
      {100, "\rid" + KS_DOWN + "x", {100, 116, 100, 99, 99}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    limit_hi_flag = 0;
    limit_lo_flag = 0;
    sim_mon().dac[1] = c.start;  // V.SIZE, item 3
    preset_menu_rec.cursor = 3;
    std::size_t from = frame_count();
    term_script t;
    t.type("\n\r" + c.keys + "\rq");
    preset_adjust();
    strings want;
    for (int v : c.sent) want.push_back(dac_write(1, v));
    EXPECT_EQ(writes_from(from), want);
    EXPECT_EQ(sim_mon().dac[1], c.sent.back());
    EXPECT_EQ(limit_hi_flag, c.hi);
    EXPECT_EQ(limit_lo_flag, c.lo);
  }
}

TEST_F(p4n_preset_test, a_limit_reached_on_one_row_holds_the_first_step_on_the_next) {
  sim_set_preset(3);
  struct carry_case {
    uint16_t first;        // H.SIZE, item 0
    std::string to_limit;  // reaches 255 or 0 there
    std::string step;      // the same direction on H.POSI, item 1
    int limit, second;
  };
  const carry_case cases[] = {{250, "I", KS_UP, 255, 0x81}, {5, "D", KS_DOWN, 0, 0x7F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    sim_mon().dac[8] = c.first;
    sim_mon().dac[0] = 0x80;
    preset_menu_rec.cursor = 0;
    std::size_t from = frame_count();
    term_script t;
    // Down moves the bar to H.POSI; its first step goes out unchanged and
    // clears the flag, the second one counts.
    t.type("\n\r" + c.to_limit + "\r" + KS_DOWN + "\r" + c.step + c.step + "\rq");
    preset_adjust();
    EXPECT_EQ(writes_from(from), (strings{dac_write(8, c.limit), dac_write(0, 0x80), dac_write(0, c.second)}));
    EXPECT_EQ(limit_hi_flag, 0);
    EXPECT_EQ(limit_lo_flag, 0);
  }
}

TEST_F(p4n_preset_test, changed_timing_at_e_warns_on_its_own_row_and_stores_nothing) {
  sim_set_preset(3);
  std::vector<uint16_t> ee_before(sim_mon().ee, sim_mon().ee + EE_SIZE);
  timed_script t;
  t.type("\n\r" + KS_UP + "\r");
  t.then([] { sim_set_preset(4); });
  t.type("e\n");  // 'e', then Return after the warning; no further question
  preset_adjust();
  EXPECT_EQ(writes_from(0), (strings{dac_write(8, 0x81)}));  // the live step only
  EXPECT_EQ(std::vector<uint16_t>(sim_mon().ee, sim_mon().ee + EE_SIZE), ee_before);
  EXPECT_EQ(t.pos, t.input.size());
  std::string out = t.take();
  // Plain text, at the start of row 8 under the menu, and the procedure
  // ends with it: only the text cursor is shown for the Return after it.
  const std::string warning = "\x1b[0m\x1b[8;1H<< WARNING !! >>   Don't change Preset timing !! \n";
  ASSERT_NE(out.find(warning), std::string::npos);
  EXPECT_EQ(out.substr(out.find(warning) + warning.size()), "\x1b[>5l\x1b[?25h");
}

TEST_F(p4n_preset_test, keys_on_the_blank_row_change_and_send_nothing) {
  sim_set_preset(3);
  preset_menu_rec.cursor = 7;
  preset_menu_rec.int_value[7] = 0;
  term_script t;
  t.type("\n\r" + KS_UP + "I" + KS_DOWN + "d" + KS_RIGHT + "\rq");
  preset_adjust();
  EXPECT_EQ(t.pos, t.input.size());
  strings want = {"R 57 00"};
  for (int r : menu_registers) want.push_back(dac_read(r));
  EXPECT_EQ(frames_from(0), want);  // the menu's load, nothing more
  EXPECT_EQ(preset_menu_rec.int_value[7], 0);
}

TEST_F(p4n_preset_test, another_timing_answers) {
  timed_script t;
  // Round 1: 640x480 60Hz (preset 0) stored at once; Return alone is the
  // answer, and one more line is read and dropped.
  t.type("\ne\n\n");
  // Round 2: 1024x768 60Hz (preset 5) stored; "y".
  t.then([] { sim_set_preset(5); });
  t.type("\ney\n");
  // Round 3: no timing at all, refused; "N" ends.
  t.then([] { sim_set_signal(0.0, 0.0, false, false); });
  t.type("\n\nN\n");
  preset_adjust();
  EXPECT_EQ(t.pos, t.input.size());
  strings stores;
  for (const auto& w : writes_from(0))
    if (w.rfind("W 17", 0) == 0 || w.rfind("W 11 81", 0) == 0 || w.rfind("W 11 a9", 0) == 0) stores.push_back(w);
  // H.SIZE (0x80) at offset 3 of preset 0's block (0x7E), then of preset
  // 5's (0xA6).
  EXPECT_EQ(stores,
            (strings{"W 17 00 0000", ee_write(0x11, 0x81, 0x80), "W 17 00 0000", ee_write(0x11, 0xA9, 0x80)}));
  std::string out = t.take();
  EXPECT_EQ(count_of(out, "Input any PRESET timing"), 3u);
  EXPECT_EQ(count_of(out, "It's not PRESET timing"), 1u);
  EXPECT_EQ(count_of(out, "Another timing adjust ? (y/n) "), 3u);
}

TEST_F(p4n_preset_test, erase_choices_set_their_range_and_write_the_markers) {
  struct erase_case {
    const char* answer;
    int last;  // the last byte set to 0xFF, or 0 for no erase
  };
  const erase_case cases[] = {{"1\n", 0x1C9}, {"2\n", 0x199}, {"3\n", 0}, {"\n\n", 0}, {"x\n", 0}, {"12\n", 0x1C9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto& m = sim_mon();
    for (int a = 0; a < EE_SIZE; a++) m.ee[a] = 0x11;
    std::size_t from = frame_count();
    term_script t;
    t.type(c.answer);
    preset_erase();
    EXPECT_EQ(t.pos, t.input.size());
    EXPECT_EQ(t.take(),
              "\x1b[2J\x1b[H 1: Erase All 'User Preset DATA' . \n 2: Erase All except 'VSR1 - VSR4 data'.\n"
              " Select Number -> ");
    strings want;
    if (c.last) {
      for (int a = 0x12E; a <= c.last; a++) want.push_back(ee_write(0x12, a, 0xFF));
      const int markers[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
      for (int i = 0; i < 8; i++) want.push_back(ee_write(0x11, 0x3C + i, markers[i]));
    }
    EXPECT_EQ(writes_from(from), want);
    EXPECT_EQ(frames_from(from).size(), want.size());  // nothing read
    for (int a = 0; a < EE_SIZE; a++) {
      int expected = 0x11;
      if (c.last && a >= 0x12E && a <= c.last) expected = 0xFF;
      if (c.last && a >= 0x3C && a <= 0x43) continue;  // the markers, above
      ASSERT_EQ(m.ee[a], expected) << std::hex << a;
    }
    if (c.last) {
      EXPECT_EQ(m.ee[0x3C], 0x01);
      EXPECT_EQ(m.ee[0x43], 0xEF);
    }
  }
}

}  // namespace
