// VSR adjustment against the simulated monitor: the timing file, the sync
// checks at their boundaries, the steps of the 8- and 16-bit settings, ESC
// and the empty item, the timing-changed check at 'e' and the store phase.
#include "kq5adj/procs_testkit.h"

namespace {

using strings = std::vector<std::string>;

const char* const ESC2 = "\x1b\x1b";
const char TIMINGS[] = "31.5 60.0\n37.9\t72.8\r\n48.4 60.0\n64.0 60.0\n";

// Feeds a signal whose period counts are exactly these (0: no signal).
void set_counts(int ch, int cv) {
  sim_set_signal(ch ? 100000.0 / ch : 0.0, cv ? 1000000.0 / cv : 0.0, false, false);
}

// The frames of building the INTP menu: both counts, then the 16 registers.
const strings opening = {"R 59 00", "R 5a 00", "R 50 11", "R 50 10", "R 50 0f", "R 50 0e",
                         "R 50 15", "R 50 22", "R 50 18", "R 50 19", "R 50 17", "R 50 13",
                         "R 50 1d", "R 50 1e", "R 50 14", "R 50 20", "R 50 12", "R 50 0d"};

struct vsr_test : procs_test {};

TEST_F(vsr_test, missing_or_incomplete_timing_file_ends_after_the_report) {
  for (const char* content : {static_cast<const char*>(nullptr), "31.5 60.0 37.9 72.8 48.4 60.0 64.0"}) {
    if (content) write_file("vsrintp.dat", content);
    term_script t;
    t.type("\n");  // the operator's Return at the report, and nothing else
    vsr_point_adjust(0);
    EXPECT_NE(t.take().find("make [VSRINTP.DAT] !!!\nHit return key !  "), std::string::npos);
    EXPECT_EQ(t.pos, t.input.size());
    EXPECT_TRUE(sim_mon().frames.empty());
  }
}

TEST_F(vsr_test, sync_checks_at_their_boundaries) {
  write_file("vsrintp.dat", TIMINGS);
  struct sync_case {
    int ch, cv;
    const char* warning;  // nullptr: both checks pass
  };
  const sync_case cases[] = {
      {2887, 16667, nullptr},
      {3527, 16667, nullptr},
      {2886, 16667, "<< WARNING !! >>   No HORIZONTAL sync  input fH=   34.65kHz \n"},
      {3528, 16667, "<< WARNING !! >>   No HORIZONTAL sync  input fH=   28.34kHz \n"},
      {0, 16667, "<< WARNING !! >>   No HORIZONTAL sync  input fH=    0.00kHz \n"},
      {3175, 15152, nullptr},
      {3175, 18518, nullptr},
      {3175, 15151, "<< WARNING !! >>   No VERTICAL sync  input fv=66.0Hz \n"},
      {3175, 18519, "<< WARNING !! >>   No VERTICAL sync  input fv=54.0Hz \n"},
      {3175, 0, "<< WARNING !! >>   No VERTICAL sync  input fv= 0.0Hz \n"},
      // 40000 is negative as a signed 16-bit count.
      {3175, 40000, "<< WARNING !! >>   No VERTICAL sync  input fv=-39.2Hz \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ch << " " << c.cv);
    set_counts(c.ch, c.cv);
    std::size_t from = frame_count();
    term_script t;
    t.type("\n");
    t.type(c.warning ? "\n" : ESC2);  // Return after a warning, ESC in the menu
    vsr_point_adjust(0);
    std::string out = t.take();
    EXPECT_NE(out.find(" 1 fH=(   31.50kHz)  fV=(60.0Hz) \nPlease input 'THIS' timing . Then HIT RETURN key !!"),
              std::string::npos);
    if (c.warning) {
      EXPECT_NE(out.find(c.warning), std::string::npos) << out;
      EXPECT_EQ(frames_from(from), (strings{"R 59 00", "R 5a 00"}));
      // After a horizontal warning the vertical check does not run.
      if (std::string(c.warning).find("HORIZONTAL") != std::string::npos) {
        EXPECT_EQ(out.find("VERTICAL"), std::string::npos);
      }
    } else {
      EXPECT_EQ(out.find("WARNING"), std::string::npos);
      EXPECT_NE(out.find("<< KQ5 ADJUST PROGRAM   INTP MENU  >> ( e:exit , q:quit ) <Ver9.2>"),
                std::string::npos);
      EXPECT_EQ(frames_from(from), opening);
    }
  }
}

TEST_F(vsr_test, steps_read_the_register_again_and_hold_at_the_limits) {
  write_file("vsrintp.dat", TIMINGS);
  set_counts(3175, 16667);
  struct step_case {
    int16_t item;
    std::vector<std::pair<int, uint16_t>> regs;  // monitor registers before
    std::string key;
    strings frames;  // after the opening
    int16_t shown;   // the item's value afterwards
  };
  const step_case cases[] = {
      {0, {{0x11, 0xFF}, {0x10, 0xFF}}, KS_UP, {"R 50 11", "R 50 10", "W 10 11 00ff", "W 10 10 00ff"}, -1},
      {0, {{0x11, 0xFF}, {0x10, 0xFF}}, "I", {"R 50 11", "R 50 10", "W 10 11 00ff", "W 10 10 00ff"}, -1},
      {0, {{0x11, 0x00}, {0x10, 0xF0}}, "D", {"R 50 11", "R 50 10", "W 10 11 0000", "W 10 10 0000"}, 0},
      {0, {{0x11, 0x00}, {0x10, 0x00}}, KS_LEFT, {"R 50 11", "R 50 10", "W 10 11 0000", "W 10 10 0000"}, 0},
      {0, {{0x11, 0x12}, {0x10, 0xFF}}, KS_RIGHT, {"R 50 11", "R 50 10", "W 10 11 0013", "W 10 10 0000"}, 0x1300},
      {5, {{0x18, 0x12}, {0x19, 0x34}}, "d", {"R 50 18", "R 50 19", "W 10 18 0011", "W 10 19 0034"}, 0x1134},
      {8, {{0x1D, 0xFF}, {0x1E, 0x01}}, "i", {"R 50 1d", "R 50 1e", "W 10 1d 00ff", "W 10 1e 00ff"}, -1},
      {4, {{0x22, 0xFF}}, KS_UP, {"R 50 22", "W 10 22 00ff"}, 0xFF},
      {4, {{0x22, 0x00}}, KS_DOWN, {"R 50 22", "W 10 22 0000"}, 0},
      {4, {{0x22, 0x40}}, KS_RIGHT, {"R 50 22", "W 10 22 0041"}, 0x41},
      {4, {{0x22, 0x40}}, "I", {}, 0x40},  // 'I' and 'D' mean nothing to 8-bit items
      {4, {{0x22, 0x40}}, "5", {}, 0x40},
      {13, {}, KS_UP, {}, 0},  // the empty item is only repainted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.item << " key " << c.key);
    for (auto [r, v] : c.regs) sim_mon().dac[r] = v;
    intp_menu_rec.cursor = c.item;
    intp_menu_rec.int_value[13] = 0;
    std::size_t from = frame_count() + opening.size();
    term_script t;
    // Choose the item, one key, then ESC back to item selection and ESC
    // there to leave without storing.
    t.type(std::string("\n\r") + c.key + ESC2 + ESC2);
    vsr_point_adjust(0);
    EXPECT_EQ(frames_from(from), c.frames);
    EXPECT_EQ(intp_menu_rec.int_value[c.item], c.shown);
  }
}

TEST_F(vsr_test, an_8_bit_register_read_out_of_range_steps_into_a_byte) {
  write_file("vsrintp.dat", TIMINGS);
  set_counts(3175, 16667);
  struct wild_case {
    uint16_t reading;
    std::string key;
    const char* sent;
  };
  const wild_case cases[] = {{0x0100, KS_UP, "W 10 22 00ff"}, {0x0150, KS_DOWN, "W 10 22 00ff"}};
  for (const auto& c : cases) {
    intp_menu_rec.cursor = 4;  // H.SIZE
    std::size_t from = frame_count();
    timed_script t;
    t.type("\n\r");
    // The re-read before the step is answered with the wild value.
    t.then([&] { next_answer(c.reading); });
    t.type(c.key + ESC2 + ESC2);
    vsr_point_adjust(0);
    EXPECT_EQ(writes_from(from), (strings{c.sent}));
  }
}

TEST_F(vsr_test, esc_q_and_return_in_editing) {
  write_file("vsrintp.dat", TIMINGS);
  set_counts(3175, 16667);
  sim_mon().dac[0x0F] = 0x50;  // H.DRIVE +B
  sim_mon().dac[0x0E] = 0x60;  // H.OUT +B
  struct esc_case {
    std::string keys;
    strings writes;
  };
  const esc_case cases[] = {
      // ESC as the first editing key leaves at once.
      {std::string("\r") + ESC2, {}},
      // After an accepted key ESC returns to item selection (Down picks
      // H.OUT +B there), and ESC in item selection leaves.
      {"\r" + KS_UP + ESC2 + KS_DOWN + "\r" + KS_UP + ESC2 + ESC2, {"W 10 0f 0051", "W 10 0e 0061"}},
      // Return as the first key is accepted; the second ends editing; q
      // leaves from item selection.
      {"\r\r\r" + KS_DOWN + "\r" + KS_DOWN + "\rq", {"W 10 0e 005f"}},
      {"q", {}},
  };
  for (const auto& c : cases) {
    intp_menu_rec.cursor = 1;
    std::size_t from = frame_count();
    std::vector<uint16_t> ee_before(sim_mon().ee, sim_mon().ee + 512);
    sim_mon().dac[0x0F] = 0x50;
    sim_mon().dac[0x0E] = 0x60;
    term_script t;
    t.type("\n" + c.keys);
    vsr_point_adjust(0);
    EXPECT_EQ(writes_from(from), c.writes);
    EXPECT_EQ(std::vector<uint16_t>(sim_mon().ee, sim_mon().ee + 512), ee_before);
  }
}

TEST_F(vsr_test, e_checks_that_the_timing_stayed) {
  const int ch2 = 3175;
  struct changed_case {
    int ch1, cv1, cv2;
    bool stored;
  };
  const changed_case cases[] = {
      {2858, 16667, 16667, true}, {3492, 16667, 16667, true}, {2857, 16667, 16667, false},
      {3493, 16667, 16667, false}, {3175, 16667, 18518, true}, {3175, 16667, 18519, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ch1 << " " << c.cv2);
    // The nominal timing is the first one measured, so the sync checks pass.
    char file[128];
    std::snprintf(file, sizeof file, "%.4f %.4f 1 1 1 1 1 1\n", 100000.0 / c.ch1, 1000000.0 / c.cv1);
    write_file("vsrintp.dat", file);
    set_counts(c.ch1, c.cv1);
    std::size_t from = frame_count();
    timed_script t;
    t.type("\n");
    t.then([&] { set_counts(ch2, c.cv2); });  // the generator changes while the menu is open
    t.type("e");
    if (!c.stored) t.type("\n");
    vsr_point_adjust(0);
    strings w = writes_from(from);
    if (c.stored) {
      ASSERT_FALSE(w.empty());
      char first[32];
      std::snprintf(first, sizeof first, "W 01 00 %04x", ch2);
      EXPECT_EQ(w[0], first);
    } else {
      EXPECT_TRUE(w.empty());
      EXPECT_NE(t.take().find("<< WARNING !! >>   It's not VSR timing !! \n"), std::string::npos);
    }
  }
}

TEST_F(vsr_test, e_stores_the_point_in_the_listed_order) {
  write_file("vsrintp.dat", TIMINGS);
  set_counts(2066, 16667);  // INTP[2]: 48.4 kHz, 60 Hz
  auto& m = sim_mon();
  const std::pair<int, uint16_t> regs[] = {
      {0x11, 0x12}, {0x10, 0x34}, {0x0F, 0xA1}, {0x0E, 0xA2}, {0x15, 0xA3}, {0x22, 0xA4},
      {0x18, 0x05}, {0x19, 0x06}, {0x17, 0xA7}, {0x13, 0xA8}, {0x1D, 0x09}, {0x1E, 0x0A},
      {0x14, 0xAB}, {0x20, 0xAC}, {0x12, 0xAD}, {0x0D, 0xAE}};
  for (auto [r, v] : regs) m.dac[r] = v;
  m.ee[0x29] = 0x5500;  // V.OSC word: high byte kept
  m.ee[0x25] = 0x6677;  // H.SIZE word: high byte kept
  m.ee[0x24] = 0x4444;  // not part of the record's store
  m.ee[0x2C] = 0xCCCC;
  term_script t;
  // H.OSC: Up, then 'I'; then H.DRIVE +B: 'I' (nothing) and Down; then 'e'.
  t.type("\n\r" + KS_UP + "I\r" + KS_DOWN + "\rI" + KS_DOWN + "\re");
  vsr_point_adjust(2);

  strings want = opening;
  strings rest = {"R 50 11", "R 50 10", "W 10 11 0012", "W 10 10 0035",
                  "R 50 11", "R 50 10", "W 10 11 0013", "W 10 10 0035",
                  "R 50 0f", "W 10 0f 00a0",
                  "R 59 00", "R 5a 00",  // timing check
                  "R 59 00", "R 5a 00",  // the counts stored
                  "W 01 02 0812", "W 02 02 1335", "W 04 02 00a0", "W 03 02 00a2",
                  "W 11 28 411b", "W 11 27 0506", "W 11 2d a7ae", "W 11 2a 090a",
                  "W 11 2b adab", "R 51 29", "W 11 29 55a8", "R 51 25",
                  "W 11 25 66a4", "W 11 26 aca3"};
  want.insert(want.end(), rest.begin(), rest.end());
  EXPECT_EQ(frames_from(0), want);
  // The INTP record as the monitor holds it afterwards.
  EXPECT_EQ(m.ee[0x21], 2066);
  EXPECT_EQ(m.ee[0x22], 0x1335);
  EXPECT_EQ(m.ee[0x23], 0xA2A0);
  EXPECT_EQ(m.ee[0x28], 16667);
  EXPECT_EQ(m.ee[0x29], 0x55A8);
  EXPECT_EQ(m.ee[0x25], 0x66A4);
  EXPECT_EQ(m.ee[0x26], 0xACA3);
  EXPECT_EQ(m.ee[0x24], 0x4444);
  EXPECT_EQ(m.ee[0x2C], 0xCCCC);
  std::string out = t.take();
  EXPECT_NE(out.find("\x1b[20;5H All data will be written in EEPROM when you hit 'e' key !"),
            std::string::npos);
}

TEST_F(vsr_test, vsr_menu_runs_the_chosen_point_and_leaves_on_e_and_esc) {
  write_file("vsrintp.dat", TIMINGS);
  set_counts(0, 0);
  for (const std::string leave : {"e", "E", ESC2}) {
    vsr_menu_rec.cursor = 0;
    term_script t;
    // Down to INTP[1], Return: its timing is shown, the warning answered.
    t.type(KS_DOWN + "\r\n\n" + leave);
    vsr_menu();
    std::string out = t.take();
    EXPECT_NE(out.find("<< KQ5 ADJUST PROGRAM    VSR MENU  >>     ( e:exit )      <Ver9.2>"),
              std::string::npos);
    EXPECT_NE(out.find(" 2 fH=(   37.90kHz)  fV=(72.8Hz) \n"), std::string::npos);
    EXPECT_EQ(vsr_menu_rec.cursor, 1);
  }
}

}  // namespace
