// Factory preset adjustment and user-preset clearing against the simulated
// monitor: which preset points are accepted, the steps and limit flags
// (also as the OTHER menu left them), the store with its timing check, the
// "Another timing" question, and the erase of the user preset area.
#include "kq5adj/procs_testkit.h"

extern menu_rec preset_menu_rec;

namespace {

using strings = std::vector<std::string>;

// Index of preset point 14 (800x600 60Hz) and 15 in the simulator's table.
constexpr int PRESET_14 = 5;
constexpr int PRESET_15 = 6;

std::string dac_write(int reg, int v) {
  char b[32];
  std::snprintf(b, sizeof b, "W 10 %02x %04x", reg, v);
  return b;
}

std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
  return n;
}

struct preset_test : procs_test {};

TEST_F(preset_test, adjust_and_store_one_preset) {
  sim_set_preset(PRESET_14);
  sim_mon().dac[0x22] = 0x80;  // H.SIZE
  sim_mon().dac[0x14] = 0x40;  // V.POSI
  term_script t;
  // Return after the prompt; H.SIZE: Up, 'I', Return; 'e'; then "n".
  t.type("\n\r" + KS_UP + "I\ren\n");
  preset_adjust();
  strings want = {"R 58 00", "R 50 22", "R 50 18", "R 50 19", "R 50 1d", "R 50 1e",
                  "R 50 14", "R 50 24", "R 50 25", "R 50 20", "R 50 1a", "R 50 1b",
                  "R 50 17", "R 50 16", "R 50 0d", "R 50 0c", dac_write(0x22, 0x81),
                  dac_write(0x22, 0x91), "R 58 00", "W 18 00 0000"};
  EXPECT_EQ(frames_from(0), want);
  // The monitor stored H.SIZE and V.POSI in the record of preset 14.
  EXPECT_EQ(sim_mon().ee[0x98 + 8 * 5 + 2], 0x9140);
  // 'e' in the 16-item menu chose item 14 before storing.
  EXPECT_EQ(preset_menu_rec.cursor, 14);
  std::string out = t.take();
  EXPECT_NE(out.find("Input any PRESET timing that you want to adjust. \n   Then hit RETURN key.\n"),
            std::string::npos);
  EXPECT_NE(out.find("<< KQ5 ADJUST PROGRAM   PRESET MENU >> ( e:exit  q:quit )  <Ver9.2>"),
            std::string::npos);
  EXPECT_NE(out.find("Another timing adjust ? (y/n) "), std::string::npos);
}

TEST_F(preset_test, only_factory_preset_points_are_accepted) {
  struct point_case {
    uint16_t point;
    bool accepted;
  };
  const point_case cases[] = {{0, false}, {8, false}, {9, true}, {21, true}, {22, false}, {0xFFF5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    preset_menu_rec.cursor = 3;
    std::size_t from = frame_count();
    next_answer(c.point);
    term_script t;
    // Accepted: 'q' leaves the menu and the procedure. Refused: Return,
    // then "n" to the further-timing question.
    t.type(c.accepted ? "\nq" : "\n\nn\n");
    preset_adjust();
    std::string out = t.take();
    bool refused = out.find("It's not PRESET timing !!   Check your timing !!! \n   Hit RETURN key.\n") !=
                   std::string::npos;
    EXPECT_EQ(refused, !c.accepted);
    EXPECT_EQ(out.find("PRESET MENU") != std::string::npos, c.accepted);
    EXPECT_TRUE(writes_from(from).empty());
    EXPECT_EQ(preset_menu_rec.cursor, 3);  // 'q' leaves the cursor where it was
  }
}

TEST_F(preset_test, steps_clamp_and_set_the_limit_flags) {
  sim_set_preset(PRESET_14);
  struct step_case {
    uint16_t start;
    std::string keys;
    std::vector<int> sent;
    int16_t hi, lo;
  };
  const step_case cases[] = {
      {240, "I", {255}, 1, 0},
      {15, "D", {0}, 0, 1},
      {255, KS_UP + KS_RIGHT + "i" + KS_DOWN, {255, 255, 255, 254}, 0, 0},
      {0, KS_LEFT + "d" + KS_RIGHT, {0, 0, 1}, 0, 0},
      {100, "\rid" + KS_DOWN, {100, 116, 100, 99}, 0, 0},
      {10, "dx", {0, 0}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    limit_hi_flag = 0;
    limit_lo_flag = 0;
    sim_mon().dac[0x1A] = c.start;  // V.PCC TRAPEZOID, item 9
    preset_menu_rec.cursor = 9;
    std::size_t from = frame_count();
    term_script t;
    t.type("\n\r" + c.keys + "\rq");
    preset_adjust();
    strings want;
    for (int v : c.sent) want.push_back(dac_write(0x1A, v));
    EXPECT_EQ(writes_from(from), want);
    EXPECT_EQ(limit_hi_flag, c.hi);
    EXPECT_EQ(limit_lo_flag, c.lo);
  }
}

TEST_F(preset_test, limit_flags_carry_over_from_the_other_menu) {
  struct carry_case {
    uint16_t contrast;
    std::string other_key, preset_key;
    int second;
  };
  const carry_case cases[] = {{250, "I", KS_UP, 0x81}, {5, "D", KS_DOWN, 0x7F}};
  for (const auto& c : cases) {
    sim_mon().dac[0x05] = c.contrast;
    sim_mon().dac[0x22] = 0x80;
    other_menu_rec.cursor = 8;
    preset_menu_rec.cursor = 0;
    {
      term_script t;
      t.type("\r" + c.other_key + "\rq");
      other_menu();
    }
    sim_set_preset(PRESET_14);
    std::size_t from = frame_count();
    term_script t;
    // The first step on H.SIZE is refused (the value goes out unchanged
    // and the flags are cleared); the second one counts.
    t.type("\n\r" + c.preset_key + c.preset_key + "\rq");
    preset_adjust();
    EXPECT_EQ(writes_from(from), (strings{dac_write(0x22, 0x80), dac_write(0x22, c.second)}));
  }
}

TEST_F(preset_test, changed_timing_at_e_stores_nothing) {
  sim_set_preset(PRESET_14);
  std::vector<uint16_t> ee_before(sim_mon().ee, sim_mon().ee + 512);
  timed_script t;
  t.type("\n\r" + KS_UP + "\r");
  t.then([] { sim_set_preset(PRESET_15); });
  t.type("e\n");  // 'e', then Return after the warning; no further question
  preset_adjust();
  strings w = writes_from(0);
  ASSERT_EQ(w.size(), 1u);  // the live step only
  EXPECT_EQ(std::vector<uint16_t>(sim_mon().ee, sim_mon().ee + 512), ee_before);
  std::string out = t.take();
  EXPECT_NE(out.find("\x1b[0m\x1b[12;1H<< WARNING !! >>   Don't change Preset timing !! \n"), std::string::npos);
  EXPECT_EQ(out.find("Another timing"), std::string::npos);
  EXPECT_EQ(t.pos, t.input.size());
}

TEST_F(preset_test, another_timing_question_and_return_alone) {
  sim_set_signal(0.0, 0.0, false, false);  // no preset: each round is refused
  term_script t;
  // Round 1: Return alone answers (and one more line is read); round 2:
  // "y"; round 3: "N" ends.
  t.type("\n\n\n\n");
  t.type("\n\ny\n");
  t.type("\n\nN\n");
  preset_adjust();
  std::string out = t.take();
  EXPECT_EQ(count_of(out, "Input any PRESET timing"), 3u);
  EXPECT_EQ(count_of(out, "Another timing adjust ? (y/n) "), 3u);
  EXPECT_EQ(t.pos, t.input.size());
  EXPECT_TRUE(writes_from(0).empty());
}

TEST_F(preset_test, empty_last_item_sends_nothing) {
  sim_set_preset(PRESET_14);
  preset_menu_rec.cursor = 15;
  term_script t;
  t.type("\n\r" + KS_UP + "I" + KS_DOWN + "\rq");
  preset_adjust();
  EXPECT_TRUE(writes_from(0).empty());
}

TEST_F(preset_test, erase_writes_the_user_area_only_on_yes) {
  struct erase_case {
    const char* answer;
    bool erased;
  };
  const erase_case cases[] = {{"y\n", true}, {"Yes\n", true}, {"n\n", false}, {"\n\n", false}, {"x\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto& m = sim_mon();
    for (int w = 0xFF; w <= 0x148; w++) m.ee[w] = 0x1111;
    std::size_t from = frame_count();
    term_script t;
    t.type(c.answer);
    preset_erase();
    EXPECT_EQ(t.pos, t.input.size());
    EXPECT_NE(t.take().find("Erase All 'User Preset DATA' .  Okay ? (y/n) "), std::string::npos);
    strings w = writes_from(from);
    if (!c.erased) {
      EXPECT_TRUE(w.empty());
      EXPECT_EQ(m.ee[0x100], 0x1111);
      continue;
    }
    ASSERT_EQ(w.size(), 72u);
    for (int i = 0; i < 72; i++) {
      char f[32];
      std::snprintf(f, sizeof f, "W 12 %02x ffff", i);
      EXPECT_EQ(w[i], f);
      EXPECT_EQ(m.ee[0x100 + i], 0xFFFF);
    }
    EXPECT_EQ(m.ee[0xFF], 0x1111);
    EXPECT_EQ(m.ee[0x148], 0x1111);
  }
}

}  // namespace
