// H.OSC free-run adjustment against the simulated monitor: the checks
// before the free-run command, the command-only frame, and what is stored.
#include "kq5adj/procs_testkit.h"

namespace {

using strings = std::vector<std::string>;

const char TIMINGS[] = "31.5 60.0\n37.9 72.8\n48.4 60.0\n64.0 60.0\n";

void set_counts(int ch, int cv) {
  sim_set_signal(ch ? 100000.0 / ch : 0.0, cv ? 1000000.0 / cv : 0.0, false, false);
}

struct hosc_test : procs_test {};

TEST_F(hosc_test, free_run_reads_back_and_stores_hosc_and_fh_count) {
  write_file("vsrintp.dat", TIMINGS);
  set_counts(2639, 13736);  // INTP[1]: 37.9 kHz, 72.8 Hz
  term_script t;
  t.type("\n\n");
  hosc_freerun_adjust(1);
  // The simulated monitor has found the H.OSC value for this fH itself.
  uint16_t hosc = static_cast<uint16_t>(sim_mon().dac[0x11] << 8 | sim_mon().dac[0x10]);
  ASSERT_NE(hosc, 0);
  char fh[32], ho[32], line[32];
  std::snprintf(fh, sizeof fh, "W 01 01 %04x", 2639);
  std::snprintf(ho, sizeof ho, "W 02 01 %04x", hosc);
  std::snprintf(line, sizeof line, "hosc_dac %4x\n", hosc);
  EXPECT_EQ(frames_from(0), (strings{"R 59 00", "R 5a 00", "A f1", "R 50 11", "R 50 10", fh, ho}));
  // On the wire the free-run command is the command byte and its checksum.
  const auto& wire = sim_mon().to_monitor;
  ASSERT_GE(wire.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 6, wire.begin() + 8), (std::vector<uint8_t>{0xF1, 0xF1}));
  EXPECT_EQ(sim_mon().ee[0x11], 2639);
  EXPECT_EQ(sim_mon().ee[0x12], hosc);
  std::string out = t.take();
  EXPECT_NE(out.find(" 2 fH=(   37.90kHz)  fV=(72.8Hz) \nPlease input 'THIS' timing . Then HIT RETURN key !!"),
            std::string::npos);
  EXPECT_NE(out.find("If picture was stopped , HIT RETURN key !!"), std::string::npos);
  EXPECT_NE(out.find(line), std::string::npos);
}

TEST_F(hosc_test, hosc_line_shows_the_register_pair) {
  write_file("vsrintp.dat", TIMINGS);
  set_counts(3175, 16667);
  // The monitor's answers are given here: the two counts, the reply to
  // F1, then registers 0x11 = 0x12 and 0x10 = 0x34.
  term_script t;
  t.type("\n");
  std::size_t before = frame_count();
  next_answer(3175);
  next_answer(16667);
  sim_next_reply({6});
  next_answer(0x12);
  next_answer(0x34);
  t.type("\n");
  hosc_freerun_adjust(0);
  EXPECT_NE(t.take().find("hosc_dac 1234\n"), std::string::npos);
  strings w = writes_from(before);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[2], "W 02 00 1234");
}

TEST_F(hosc_test, failed_checks_send_nothing) {
  write_file("vsrintp.dat", TIMINGS);
  struct fail_case {
    int ch, cv;
    const char* warning;
  };
  const fail_case cases[] = {
      {0, 0, "<< WARNING !! >>   No HORIZONTAL sync \n"},  // generator off
      {2886, 16667, "<< WARNING !! >>   No HORIZONTAL sync \n"},
      {3175, 18519, "<< WARNING !! >>   No VERTICAL sync \n"},
  };
  for (const auto& c : cases) {
    set_counts(c.ch, c.cv);
    std::size_t from = frame_count();
    term_script t;
    t.type("\n\n");
    hosc_freerun_adjust(0);
    std::string out = t.take();
    EXPECT_NE(out.find(c.warning), std::string::npos) << out;
    EXPECT_EQ(out.find("fH="), out.rfind("fH="));  // no measured value shown
    EXPECT_EQ(frames_from(from), (strings{"R 59 00", "R 5a 00"}));
  }
}

TEST_F(hosc_test, menu_shares_the_vsr_cursor_and_needs_the_timing_file) {
  vsr_menu_rec.cursor = 2;
  term_script t;
  // No vsrintp.dat: the point ends once the operator has read the report,
  // and the menu is drawn again.
  t.type("\r");
  t.type("\n");
  t.type("\x1b\x1b");
  hosc_freerun_menu();
  std::string out = t.take();
  EXPECT_NE(out.find("make [VSRINTP.DAT] !!!\nHit return key !  "), std::string::npos);
  EXPECT_TRUE(sim_mon().frames.empty());

  write_file("vsrintp.dat", TIMINGS);
  set_counts(0, 0);
  t.type("\r\n\ne");
  hosc_freerun_menu();
  EXPECT_NE(t.take().find(" 3 fH=(   48.40kHz)  fV=(60.0Hz) \n"), std::string::npos);
  EXPECT_EQ(vsr_menu_rec.cursor, 2);
}

}  // namespace
