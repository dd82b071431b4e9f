// VSR adjustment against the simulated P4N monitor: the timing prompt and
// its checks, the INTP menu and its live register steps, the blank row,
// the ways out, the timing check at 'e' and the 11 bytes stored.
#include "p4nadj/procs_testkit.h"

namespace {

using strings = std::vector<std::string>;

const std::string ESC2 = "\x1b\x1b";
const char INTP_TITLE[] = "<< P4N Series ADJUST PROGRAM INTP MENU >> ( e:exit , q:quit ) <Ver0.5>";

// Feeds a signal whose period counts are exactly these (0: no signal);
// a positive sync sets bit 15 of its count.
void set_counts(int ch, int cv, bool h_positive = false, bool v_positive = false) {
  sim_set_signal(ch ? 256000.0 / ch : 0.0, cv ? 1000000.0 / cv : 0.0, h_positive, v_positive);
}

// The frames of the prompt and of building the INTP menu: the counts
// twice, then the seven registers in row order.
const strings opening = {"R 58 00", "R 59 00", "R 58 00", "R 59 00", "R 50 09", "R 50 07",
                         "R 50 06", "R 50 00", "R 50 08", "R 50 01", "R 50 04"};

// Row i's register.
const int row_register[7] = {9, 7, 6, 0, 8, 1, 4};

struct p4n_vsr : procs_test {
  void SetUp() override {
    procs_test::SetUp();
    const intp_timing_rec nominal[4] = {{31.5f, 60.0f}, {48.4f, 60.0f}, {60.0f, 75.0f}, {68.7f, 75.0f}};
    for (int t = 0; t < 4; t++) intp_timing[t] = nominal[t];
    intp_menu_rec.cursor = 0;
    vsr_menu_rec.cursor = 0;
    set_counts(8000, 16667);  // 32.0 kHz, 60.0 Hz: INTP[0]
  }
  static std::vector<uint16_t> eeprom() { return std::vector<uint16_t>(sim_mon().ee, sim_mon().ee + EE_SIZE); }
};

TEST_F(p4n_vsr, prompt_checks_the_measured_timing) {
  struct prompt_case {
    float fh, fv;  // nominal
    int ch, cv;
    bool h_positive;
    const char* warning;  // nullptr: passed
  };
  const char* const HORIZ = "<< WARNING !! >>  Horiz. sync Error !! \n";
  const char* const VERT = "<< WARNING !! >>  Vert. sync Error !! \n";
  const prompt_case cases[] = {
      {31.5f, 60.0f, 8000, 16667, false, nullptr},  // 32.0 kHz, 60.0 Hz
      {31.5f, 60.0f, 8000, 16667, true, nullptr},   // bit 15 is not part of the count
      {31.5f, 60.0f, 7000, 16667, false, HORIZ},    // 36.57 kHz
      {31.5f, 60.0f, 7389, 16667, false, nullptr},  // 34.646 kHz, just inside 34.65
      {31.5f, 60.0f, 7388, 16667, false, HORIZ},    // 34.651 kHz
      {31.5f, 60.0f, 9029, 16667, false, nullptr},  // 28.353 kHz, just inside 28.35
      {31.5f, 60.0f, 9030, 16667, false, HORIZ},
      {31.5f, 60.0f, 0, 16667, false, HORIZ},  // no signal
      {31.5f, 60.0f, 8000, 15151, false, VERT},  // 66.0 Hz
      {31.5f, 60.0f, 8000, 0, false, VERT},
      {31.5f, 60.0f, 0, 0, false, HORIZ},  // the horizontal test is made first
      // Without vsrintp.dat every nominal value is 0.0.
      {0.0f, 0.0f, 0, 0, false, nullptr},
      {0.0f, 0.0f, 8000, 16667, false, HORIZ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fh << " " << c.ch << " " << c.cv);
    intp_timing[0] = {c.fh, c.fv};
    set_counts(c.ch, c.cv, c.h_positive);
    std::size_t from = frame_count();
    term_script t;
    t.type(c.warning ? "ok\nany\n" : "\n");
    EXPECT_EQ(intp_timing_prompt(0), c.warning == nullptr);
    EXPECT_EQ(t.pos, t.input.size());  // each wait took its Return
    std::string out = t.take();
    char head[128];
    std::snprintf(head, sizeof head, "fH=(%8.2fkHz)  fV=(%4.1fHz) \n", static_cast<double>(c.fh),
                  static_cast<double>(c.fv));
    std::string prompt = std::string(head) + "Please input 'THIS' timing . Then HIT RETURN key !!";
    EXPECT_EQ(out, prompt + (c.warning ? c.warning : ""));
    EXPECT_EQ(frames_from(from), (strings{"R 58 00", "R 59 00"}));
  }
}

TEST_F(p4n_vsr, intp_menu_shows_the_seven_registers_under_its_whole_title) {
  for (int i = 0; i < 7; i++) sim_mon().dac[row_register[i]] = static_cast<uint16_t>(0x10 * i + 5);
  term_script t;
  t.type("\nq");
  intp_adjust(0);
  EXPECT_EQ(frames_from(0), opening);
  std::string out = t.take();
  // The 70-character title fills its field and is shown whole.
  EXPECT_NE(out.find("\x1b[1;1H" + std::string(INTP_TITLE) + "         "), std::string::npos);
  EXPECT_NE(out.find("\x1b[20;5H All data will be written in EEPROM when you hit 'e' key !"), std::string::npos);
  const char* const labels[8] = {"H.OUTB      ", "V.LIN(S)    ", "V.LIN(C)    ", "H.POSITION  ",
                                 "H.SIZE      ", "V.SIZE      ", "V.PCC       ", "            "};
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(i);
    int col = i < 4 ? 1 : 41;
    int row = 3 + i % 4;
    char want[96];
    std::snprintf(want, sizeof want, "\x1b[%d;%dH%-25s\x1b[%d;%dH%4x", row, col, labels[i], row, col + 29,
                  i < 7 ? 0x10 * i + 5 : 0);
    EXPECT_NE(out.find(want), std::string::npos) << want;
    if (i < 7) {
      EXPECT_EQ(intp_menu_rec.int_value[i], 0x10 * i + 5);
    }
  }
}

TEST_F(p4n_vsr, keys_step_the_register_as_read_live_and_send_every_step) {
  struct step_case {
    int16_t row;
    uint16_t before;  // the register when the key is pressed
    std::string keys;
    std::vector<uint16_t> sent;
  };
  const step_case cases[] = {
      {0, 0x40, KS_UP, {0x41}},
      {0, 0x40, KS_RIGHT, {0x41}},
      {1, 0x40, KS_DOWN, {0x3F}},
      {1, 0x40, KS_LEFT, {0x3F}},
      {2, 0x40, "I", {0x50}},
      {2, 0x40, "i", {0x50}},
      {3, 0x40, "D", {0x30}},
      {3, 0x40, "d", {0x30}},
      {4, 255, KS_UP + KS_UP, {255, 255}},  // held at 255, still sent
      {4, 0, KS_DOWN, {0}},
      {5, 10, "D", {0}},
      {5, 250, "I", {255}},
      {6, 0x40, "x", {0x40}},   // a key that means nothing sends the value as read
      {6, 0x40, "\r", {0x40}},  // so does Return as the first key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " key " << c.keys);
    int reg = row_register[c.row];
    sim_mon().dac[reg] = 0x77;  // the value shown when the menu is drawn
    intp_menu_rec.cursor = c.row;
    std::size_t from = frame_count() + opening.size();
    timed_script t;
    t.type("\n\r");
    // The register changes behind the screen's back: the step starts from it.
    t.then([&] { sim_mon().dac[reg] = c.before; });
    t.type(c.keys + ESC2 + ESC2);
    intp_adjust(0);
    strings want;
    char buf[32];
    for (uint16_t v : c.sent) {
      std::snprintf(buf, sizeof buf, "R 50 %02x", reg);
      want.push_back(buf);
      std::snprintf(buf, sizeof buf, "W 10 %02x %04x", reg, v);
      want.push_back(buf);
    }
    EXPECT_EQ(frames_from(from), want);
    EXPECT_EQ(intp_menu_rec.int_value[c.row], c.sent.back());
    EXPECT_EQ(sim_mon().dac[reg], c.sent.back());
  }
}

TEST_F(p4n_vsr, a_register_read_above_255_is_sent_as_255) {
  for (const std::string& key : {KS_UP, KS_DOWN, std::string("x")}) {
    intp_menu_rec.cursor = 4;  // H.SIZE
    std::size_t from = frame_count();
    timed_script t;
    t.type("\n\r");
    t.then([] { next_answer(0x0150); });  // the live read before the step
    t.type(key + ESC2 + ESC2);
    intp_adjust(0);
    EXPECT_EQ(writes_from(from), (strings{"W 10 08 00ff"}));
    EXPECT_EQ(intp_menu_rec.int_value[4], 255);
  }
}

TEST_F(p4n_vsr, the_blank_row_and_an_unknown_cursor_reach_no_register) {
  // Keys on the blank row change and send nothing; Return then goes back
  // to the bar as on any row, and 'e' still stores the seven rows.
  intp_menu_rec.cursor = 7;
  intp_menu_rec.int_value[7] = 0x1234;
  std::size_t from = frame_count() + opening.size();
  term_script t;
  t.type("\n\r" + KS_UP + "IDx" + KS_DOWN + "\re");
  intp_adjust(0);
  strings f = frames_from(from);
  ASSERT_EQ(f.size(), 2u + 11u);
  EXPECT_EQ(strings(f.begin(), f.begin() + 2), (strings{"R 58 00", "R 59 00"}));
  EXPECT_EQ(intp_menu_rec.int_value[7], 0x1234);

  // A remembered cursor outside the menu starts on the first row.
  intp_menu_rec.cursor = 12;
  sim_mon().dac[DAC_H_OUTB] = 0x20;
  from = frame_count();
  term_script t2;
  t2.type("\n\r" + KS_UP + ESC2 + ESC2);
  intp_adjust(0);
  EXPECT_EQ(intp_menu_rec.cursor, 0);
  EXPECT_EQ(writes_from(from), (strings{"W 10 09 0021"}));
}

TEST_F(p4n_vsr, esc_q_and_return_choose_between_the_bar_and_the_row) {
  struct flow_case {
    std::string keys;  // after the prompt's Return
    strings writes;
  };
  const flow_case cases[] = {
      {"q", {}},
      {"Q", {}},
      {ESC2, {}},
      // ESC as the first key of a row leaves at once.
      {"\r" + ESC2, {}},
      // After a key, ESC and Return go back to the bar (Down: V.LIN(S)),
      // and ESC there leaves.
      {"\r" + KS_UP + ESC2 + KS_DOWN + "\r" + KS_UP + ESC2 + ESC2, {"W 10 09 0041", "W 10 07 0051"}},
      {"\r" + KS_UP + "\r" + KS_DOWN + "\r" + KS_DOWN + "\rq", {"W 10 09 0041", "W 10 07 004f"}},
      // Return as the first key is a key of the row; the second goes back.
      {"\r\r\rq", {"W 10 09 0040"}},
      // 'w' opens the row under the bar, like Return.
      {"w" + KS_UP + ESC2 + ESC2, {"W 10 09 0041"}},
      // 'e' and 'q' inside a row are keys of the row.
      {"\req\rQ", {"W 10 09 0040", "W 10 09 0040"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys);
    sim_mon().dac[DAC_H_OUTB] = 0x40;
    sim_mon().dac[DAC_V_LIN_S] = 0x50;
    intp_menu_rec.cursor = 0;
    auto ee_before = eeprom();
    std::size_t from = frame_count();
    term_script t;
    t.type("\n" + c.keys);
    intp_adjust(0);
    EXPECT_EQ(writes_from(from), c.writes);
    // Leaving without 'e' stores nothing; the registers keep what was sent.
    EXPECT_EQ(eeprom(), ee_before);
  }
}

TEST_F(p4n_vsr, e_stores_the_counts_and_the_seven_rows_in_the_block) {
  // INTP[2] at 60.0 kHz / 75.0 Hz, both syncs positive (bit 15 set).
  set_counts(4267, 13333, true, true);
  for (int i = 0; i < 7; i++) sim_mon().dac[row_register[i]] = static_cast<uint16_t>(0xA0 + i);
  auto& ee = sim_mon().ee;
  ee[0x18 + 4] = 0x5A;  // offset 4 is never written
  ee[0x17] = 0x11;      // the neighbouring blocks stay
  ee[0x24] = 0x22;
  timed_script t;
  t.type("\n\r" + KS_UP + "\r");
  // The generator drifts a little (still within ten per cent) before 'e':
  // the check reads the new counts, the block gets the earlier ones.
  t.then([] { set_counts(4300, 13400); });
  t.type("e");
  intp_adjust(2);
  strings want = opening;
  for (const char* f : {"R 50 09", "W 10 09 00a1", "R 58 00", "R 59 00", "W 11 18 0010", "W 11 19 00ab",
                        "W 11 1a 0034", "W 11 1b 0015", "W 11 1d 00a1", "W 11 1e 00a1", "W 11 1f 00a2",
                        "W 11 20 00a3", "W 11 21 00a4", "W 11 22 00a5", "W 11 23 00a6"})
    want.push_back(f);
  EXPECT_EQ(frames_from(0), want);
  // 4267 = 0x10ab and 13333 = 0x3415, without bit 15.
  const uint16_t block[12] = {0x10, 0xAB, 0x34, 0x15, 0x5A, 0xA1, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  for (int i = 0; i < 12; i++) EXPECT_EQ(ee[0x18 + i], block[i]) << "offset " << i;
  EXPECT_EQ(ee[0x17], 0x11);
  EXPECT_EQ(ee[0x24], 0x22);
}

TEST_F(p4n_vsr, e_after_the_timing_changed_warns_and_stores_nothing) {
  struct changed_case {
    int ch, cv;  // at 'e'; INTP[0] is 31.5 kHz / 60.0 Hz
    bool stored;
  };
  const changed_case cases[] = {
      {7389, 16667, true}, {7388, 16667, false}, {8000, 15151, false}, {0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ch << " " << c.cv);
    set_counts(8000, 16667);
    auto ee_before = eeprom();
    std::size_t from = frame_count();
    timed_script t;
    t.type("\n");
    t.then([&] { set_counts(c.ch, c.cv); });
    t.type("e");
    if (!c.stored) t.type("\n");
    intp_adjust(0);
    EXPECT_EQ(t.pos, t.input.size());
    std::string out = t.take();
    if (c.stored) {
      EXPECT_EQ(writes_from(from).size(), 11u);
      EXPECT_EQ(out.find("WARNING"), std::string::npos);
    } else {
      EXPECT_TRUE(writes_from(from).empty());
      EXPECT_EQ(eeprom(), ee_before);
      // On a line of its own below the menu.
      EXPECT_NE(out.find("\x1b[22;1H<< WARNING !! >>   It's not VSR timing !! \n"), std::string::npos);
    }
  }
}

TEST_F(p4n_vsr, vsr_menu_runs_the_chosen_timing_until_e_or_esc) {
  set_counts(0, 0);  // every prompt warns
  for (const std::string& leave : {std::string("e"), std::string("E"), ESC2}) {
    SCOPED_TRACE(leave);
    vsr_menu_rec.cursor = 0;
    term_script t;
    // Down to INTP[1], Return; its timing is shown and the warning answered.
    t.type(KS_DOWN + "\r\n\n" + leave);
    vsr_menu();
    std::string out = t.take();
    EXPECT_NE(out.find("<< P4N Series ADJUST PROGRAM VSR MENU  >>   ( e:exit )    <Ver0.5>"), std::string::npos);
    EXPECT_NE(out.find("fH=(   48.40kHz)  fV=(60.0Hz) \n"), std::string::npos);
    EXPECT_NE(out.find("Horiz. sync Error"), std::string::npos);
    EXPECT_EQ(vsr_menu_rec.cursor, 1);
    EXPECT_EQ(t.pos, t.input.size());
  }
  // A remembered cursor outside the menu starts on INTP[0].
  vsr_menu_rec.cursor = 9;
  term_script t;
  t.type("\r\n\ne");
  vsr_menu();
  EXPECT_NE(t.take().find("fH=(   31.50kHz)  fV=(60.0Hz) \n"), std::string::npos);
}

}  // namespace
