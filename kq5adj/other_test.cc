// The OTHER settings menu against the simulated monitor: the opening
// reads, live stepping and its limits, the limit flags, the letters of the
// menu engine, and the store phase on the frames and the EEPROM.
#include "kq5adj/procs_testkit.h"

namespace {

using strings = std::vector<std::string>;

std::string dac_write(int reg, int v) {
  char b[32];
  std::snprintf(b, sizeof b, "W 10 %02x %04x", reg, v);
  return b;
}

struct other_test : procs_test {};

TEST_F(other_test, opening_reads_then_quit_keeps_eeprom_and_live_value) {
  sim_mon().ee[0x69] = 0x4030;  // G2: 9300K low byte 0x30
  std::vector<uint16_t> ee_before(sim_mon().ee, sim_mon().ee + 512);
  term_script t;
  // Return chooses G2 9300K; the first editing key (Return) re-sends the
  // unchanged value; Up adds 1; Return ends editing; q leaves.
  t.type("\r\r" + KS_UP + "\rq");
  other_menu();

  const strings reads = {
      "R 51 69", "R 51 6a", "R 51 58", "R 51 59", "R 51 5a", "R 51 58", "R 51 59", "R 51 5a",
      "R 50 05", "R 50 06", "R 50 0b", "R 50 17", "R 50 16", "R 50 0d", "R 50 0c", "R 51 69",
      "R 51 6a", "R 51 5b", "R 51 5c", "R 51 5d", "R 51 5b", "R 51 5c", "R 51 5d", "R 50 20",
      "R 50 1c", "R 50 1a", "R 50 1b", "R 50 1f", "R 50 21", "R 51 68"};
  strings all = frames_from(0);
  ASSERT_EQ(all.size(), reads.size() + 2);
  EXPECT_EQ(strings(all.begin(), all.begin() + 30), reads);
  EXPECT_EQ(writes_from(0), (strings{dac_write(0x00, 0x30), dac_write(0x00, 0x31)}));
  EXPECT_EQ(std::vector<uint16_t>(sim_mon().ee, sim_mon().ee + 512), ee_before);
  EXPECT_EQ(sim_mon().dac[0x00], 0x31);
  // 'q' in a 30-item menu chooses item 26 before it reaches the menu.
  EXPECT_EQ(other_menu_rec.cursor, 26);
  std::string out = t.take();
  EXPECT_NE(out.find("\x1b[22;2H All datas ( except * ) are memoried."), std::string::npos);
  EXPECT_NE(out.find("<< KQ5 ADJUST PROGRAM   OTHER MENU >> ( e:exit  q:quit )  <Ver9.2>"),
            std::string::npos);
}

TEST_F(other_test, steps_clamp_and_set_the_limit_flags) {
  struct step_case {
    uint16_t start;  // CONTRAST register as the monitor holds it
    std::string keys;
    std::vector<int> sent;
    int16_t hi, lo;
  };
  const step_case cases[] = {
      {250, "\rII" + KS_UP + KS_DOWN, {250, 255, 255, 255, 254}, 0, 0},
      {250, "\rI" + KS_UP, {250, 255, 255}, 1, 0},
      {5, "\rDd" + KS_LEFT + KS_RIGHT, {5, 0, 0, 0, 1}, 0, 0},
      {5, "D", {0}, 0, 1},
      {100, "iI" + KS_DOWN + KS_LEFT, {116, 132, 131, 130}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    sim_mon().dac[0x05] = c.start;
    other_menu_rec.cursor = 8;  // CONTRAST
    std::size_t from = frame_count();
    term_script t;
    t.type("\r" + c.keys + "\rq");
    other_menu();
    strings want;
    for (int v : c.sent) want.push_back(dac_write(0x05, v));
    EXPECT_EQ(writes_from(from), want);
    EXPECT_EQ(limit_hi_flag, c.hi);
    EXPECT_EQ(limit_lo_flag, c.lo);
  }
}

TEST_F(other_test, limit_flags_carry_to_the_next_item) {
  struct carry_case {
    uint16_t contrast;
    std::string first, next;
    strings sent;
  };
  const carry_case cases[] = {
      // 255 reached on CONTRAST: the first Up on BRIGHTNESS (100) is
      // refused and only re-sends 100; the second adds 1.
      {250, "I", KS_UP, {dac_write(0x05, 255), dac_write(0x06, 100), dac_write(0x06, 101)}},
      {5, "D", KS_DOWN, {dac_write(0x05, 0), dac_write(0x06, 100), dac_write(0x06, 99)}},
  };
  for (const auto& c : cases) {
    sim_mon().dac[0x05] = c.contrast;
    sim_mon().dac[0x06] = 100;
    other_menu_rec.cursor = 8;
    std::size_t from = frame_count();
    term_script t;
    t.type("\r" + c.first + "\r" + KS_DOWN + "\r" + c.next + c.next + "\rq");
    other_menu();
    EXPECT_EQ(writes_from(from), c.sent);
  }
}

TEST_F(other_test, letters_in_editing_are_plain_keys_and_w_edits_in_place) {
  sim_mon().ee[0x59] = 0x2211;  // G SUBCONT 9300K = 0x22
  other_menu_rec.cursor = 3;
  term_script t;
  // 'w' (no item 32 here) leaves the cursor and starts editing item 3; in
  // editing 'e' and 'q' change nothing and re-send.
  t.type("w" + KS_UP + "eq\rq");
  other_menu();
  EXPECT_EQ(writes_from(0),
            (strings{dac_write(0x08, 0x23), dac_write(0x08, 0x23), dac_write(0x08, 0x23)}));
  EXPECT_EQ(sim_mon().ee[0x59], 0x2211);
}

TEST_F(other_test, e_stores_every_item_merged_into_the_current_word) {
  auto& m = sim_mon();
  m.ee[0x69] = 0x4030;  // G2 6550K high, G2 9300K low
  m.ee[0x58] = 0x1234;  // R SUBCONT / R LOW LIGHT 9300K, untouched
  m.ee[0x61] = 0x0000;  // CONTRAST / BRIGHTNESS come from the registers
  m.ee[0x86] = 0xFFFF;
  m.ee[0x00] = 0xABCD;  // the '*' rows name word 0 but never store
  m.dac[0x05] = 0x77;
  m.dac[0x06] = 0x66;
  m.dac[0x16] = 0x12;  // H.DAF POSI
  m.dac[0x0C] = 0x34;  // V.DAF POSI
  term_script t;
  // G2 9300K up to 0x31, then Right to G2 6550K (item 15) and down to 0x3F.
  t.type("\r" + KS_UP + "\r" + KS_RIGHT + "\r" + KS_DOWN + "\re");
  other_menu();

  strings all = frames_from(0);
  ASSERT_EQ(all.size(), 30u + 2u + 54u);
  EXPECT_EQ(all[30], dac_write(0x00, 0x31));
  EXPECT_EQ(all[31], dac_write(0x00, 0x3F));
  const int words[27] = {0x69, 0x6A, 0x58, 0x59, 0x5A, 0x58, 0x59, 0x5A, 0x61,
                         0x61, 0x68, 0x86, 0x86, 0x69, 0x6A, 0x5B, 0x5C, 0x5D,
                         0x5B, 0x5C, 0x5D, 0x80, 0x81, 0x80, 0x7F, 0x7F, 0x68};
  for (int i = 0; i < 27; i++) {
    char r[16];
    std::snprintf(r, sizeof r, "R 51 %02x", words[i]);
    EXPECT_EQ(all[32 + 2 * i], r) << i;
    EXPECT_EQ(all[33 + 2 * i].substr(0, 7), std::string("W 11 ") + (r + 5)) << i;
  }
  // Word 0x69 is written twice: the 9300K byte merged into the word read,
  // then the 6550K byte merged into the word that holds the first change.
  EXPECT_EQ(all[33], "W 11 69 4031");
  EXPECT_EQ(all[33 + 2 * 13], "W 11 69 3f31");
  EXPECT_EQ(m.ee[0x69], 0x3F31);
  EXPECT_EQ(m.ee[0x58], 0x1234);
  EXPECT_EQ(m.ee[0x61], 0x7766);
  EXPECT_EQ(m.ee[0x86], 0x1234);
  EXPECT_EQ(m.ee[0x00], 0xABCD);
  // 'e' in a 30-item menu chooses item 14 first.
  EXPECT_EQ(other_menu_rec.cursor, 14);
}

TEST_F(other_test, out_of_range_readings_go_out_and_are_stored_as_bytes) {
  // CONTRAST and BRIGHTNESS (the 9th and 10th opening reads) come back
  // out of range; the first eight answers are plain zeros.
  for (int i = 0; i < 8; i++) next_answer(0);
  next_answer(0x012C);
  next_answer(0x0150);
  sim_mon().ee[0x61] = 0x1234;
  other_menu_rec.cursor = 8;
  term_script t;
  // A key that changes nothing sends the value clamped to 255; then 'e'
  // stores without touching BRIGHTNESS.
  t.type("\rx\re");
  other_menu();
  strings w = writes_from(0);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[0], dac_write(0x05, 0xFF));
  // Each setting is one byte of word 0x61: neither spills into the other.
  EXPECT_EQ(sim_mon().ee[0x61], 0xFFFF);
}

}  // namespace
