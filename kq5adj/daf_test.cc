// DAF adjustment through the link and the simulated monitor: the reference
// check, the live screen and the words derived from the DAF data files.
#include "kq5adj/special_fixture.h"

namespace {

// INTP[3] is the reference: 91.1 kHz, 85 Hz.

// The operator's Return at "NO <VSR_DAF.dat> file!!" and at
// "NO <DAF_ADJ.dat> file!!", for a run without those files.
const std::string NO_FILES = "\n\n";
const char VSRINTP[] = "31.5 60.0\r\n48.4 60.0\r\n68.7 85.0\r\n91.1 85.0\r\n";

class daf : public special_env {
 protected:
  void SetUp() override {
    special_env::SetUp();
    file("vsrintp.dat", VSRINTP);
    sim_set_signal(91.1, 85.0, true, true);
    sim_mon().dac[0x17] = 0x40;  // H.DAF GAIN
    sim_mon().dac[0x16] = 0x80;  // H.DAF POSI
    sim_mon().dac[0x0D] = 0x30;  // V.DAF GAIN
    sim_mon().dac[0x0C] = 0x7F;  // V.DAF POSI
  }

  // Runs the procedure with the operator's Return at the timing prompt,
  // `live` keys on the live screen (ending with 'e') and `rest` after it.
  std::string run(const std::string& live = "e", const std::string& rest = "") {
    t.type("\n" + live + rest);
    daf_adjust();
    return t.take();
  }

  // Words the preset records of the DAF preset file give, with the
  // registers as set up above.
  static std::string presets(int n) {
    std::string s;
    for (int k = 0; k < n; k++) s += std::string("P") + std::to_string(k) + " 1 2 3 4\r\n";
    return s;
  }
};

TEST_F(daf, adjusted_values_spread_over_points_and_presets) {
  file("vsr_daf.dat",
       "VSR1 -16 -8\r\nVSR2 -8 -4\r\nVSR3 300 -300\r\nVSR4_with_a_name_far_longer_than_thirty_nine_chars 0 0");
  // A preset file's name may be of any length.
  file("daf_adj.dat", "KQ5-17 daf_presets_of_kq5_17.dat\r\n");
  file("daf_presets_of_kq5_17.dat", "P09 -1 2 -3 4\r\nP10 -400 400 400 -400\r\n");
  // Live screen: H.DAF GAIN +2, down to H.DAF POSI -1, up again (back on
  // row 0) is allowed, up at row 0 does nothing.
  std::string live = KS_RIGHT + KS_RIGHT + KS_DOWN + KS_LEFT + KS_UP + KS_UP + "e";
  std::string out = run(live);

  // HG 0x42, HP 0x7F, VG 0x30, VP 0x7F.
  std::vector<ee_write> expect = {
      {0x0D, 0x3228}, {0x1D, 0x3A2C}, {0x2D, 0xFF00}, {0x3D, 0x4230}, {0x86, 0x7F7F},
      {0x9E, 0x833F}, {0x9F, 0x812F}, {0xA6, 0x00FF}, {0xA7, 0xFF00},
  };
  EXPECT_EQ(ee_writes(), expect);
  EXPECT_EQ(sim_mon().ee[0x86], 0x7F7F);
  EXPECT_EQ(sim_mon().dac[0x17], 0x42);
  EXPECT_EQ(sim_mon().dac[0x16], 0x7F);

  EXPECT_NE(out.find(" 4 fH=(   91.10kHz)  fV=(85.0Hz) \nPlease input 'THIS' timing . Then HIT RETURN key !!"),
            std::string::npos);
  EXPECT_NE(out.find("\nAdjust DAF data. Then hit 'e' key.\n\x1b[4;1HH.DAF GAIN : 40\x1b[5;1HH.DAF POSI : 80"
                     "\x1b[6;1HV.DAF GAIN : 30\x1b[7;1HV.DAF POSI : 7f\x1b[4;1H"),
            std::string::npos);
  EXPECT_NE(out.find("\x1b[4;1HH.DAF GAIN : 42"), std::string::npos);
  EXPECT_NE(out.find("\x1b[5;1HH.DAF POSI : 7f"), std::string::npos);
  // One set: no list question.
  EXPECT_NE(out.find(" 1 : KQ5-17\n"), std::string::npos);
  EXPECT_EQ(out.find("Select adjusting SET"), std::string::npos);
}

TEST_F(daf, live_values_are_held_within_0_and_255) {
  sim_mon().dac[0x17] = 0xFF;
  sim_mon().dac[0x0C] = 0x00;
  std::string live = KS_RIGHT + KS_DOWN + KS_DOWN + KS_DOWN + KS_DOWN + KS_LEFT + "e";
  run(live, NO_FILES);
  EXPECT_EQ(dac_writes(0x17), (std::vector<uint16_t>{0xFF, 0xFF}));
  EXPECT_EQ(dac_writes(0x0C), (std::vector<uint16_t>{0x00, 0x00}));
}

struct check_case {
  const char* reference;  // fH of INTP[3]
  uint16_t count;         // horizontal period count
  bool passes;
};

TEST_F(daf, reference_check_includes_exactly_0_9_and_1_1) {
  // 100000 / 1110 is exactly 0.9 x 100.1001 and 100000 / 1160 exactly
  // 1.1 x 78.3699 in the program's arithmetic; one count further fails.
  const check_case cases[] = {
      {"100.1001", 1110, true}, {"100.1001", 1111, false}, {"78.3699", 1160, true},
      {"78.3699", 1159, false}, {"91.1", 0, false},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.count);
    sim_mon().frames.clear();
    file("vsrintp.dat", std::string("31.5 60 48.4 60 68.7 85 ") + c.reference + " 85");
    sim_set_signal(c.count ? 100000.0 / c.count : 0.0, 85.0, true, true);
    std::string out = c.passes ? run("e", NO_FILES) : run("", "\n");
    bool warned = out.find("<< WARNING !! >>   No HORIZONTAL sync \n") != std::string::npos;
    EXPECT_EQ(warned, !c.passes);
    EXPECT_EQ(ee_writes().size(), c.passes ? 1u : 0u);  // word 0x86 only
    EXPECT_EQ(dac_writes(0x17).size(), c.passes ? 1u : 0u);
  }
}

TEST_F(daf, wrong_vertical_timing_warns_and_changes_nothing) {
  sim_set_signal(91.1, 60.0, true, true);
  std::string out = run("", "\n");
  EXPECT_NE(out.find("<< WARNING !! >>   No VERTICAL sync \n"), std::string::npos);
  EXPECT_TRUE(ee_writes().empty());
}

TEST_F(daf, missing_timing_file_ends_after_the_report) {
  std::filesystem::remove("vsrintp.dat");
  t.type("\n");
  daf_adjust();
  EXPECT_NE(t.take().find("make [VSRINTP.DAT] !!!\nHit return key !  "), std::string::npos);
  EXPECT_EQ(t.pos, t.input.size());
  EXPECT_TRUE(sim_mon().frames.empty());
}

TEST_F(daf, point_records_3_and_4_are_written_and_5_are_not) {
  const char* files[] = {"A 1 1\nB 1 1\nC 1 1\n", "A 1 1\nB 1 1\nC 1 1\nD 1 1", "A 1 1\nB 1 1\nC 1 1\nD 1 1\nE 1 1\n",
                         // a record the end of the file cuts short does not count
                         "A 1 1\nB 1 1\nC 1 1\nD 1"};
  const std::vector<uint16_t> written[] = {{0x0D, 0x1D, 0x2D}, {0x0D, 0x1D, 0x2D, 0x3D}, {}, {0x0D, 0x1D, 0x2D}};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    sim_mon().frames.clear();
    file("vsr_daf.dat", files[i]);
    run("e", "\n");  // Return at "NO <DAF_ADJ.dat> file!!"
    std::vector<uint16_t> addresses;
    for (const ee_write& w : ee_writes())
      if (w.address != 0x86) addresses.push_back(w.address);
    EXPECT_EQ(addresses, written[i]);
  }
}

TEST_F(daf, missing_files_at_each_step) {
  // No vsr_daf.dat and no daf_adj.dat: the positions are still stored,
  // each missing file reported until the operator's Return.
  std::string out = run("e", NO_FILES);
  EXPECT_NE(out.find("NO <VSR_DAF.dat> file!!\nHit return key !  "), std::string::npos);
  EXPECT_NE(out.find("NO <DAF_ADJ.dat> file!!\nHit return key !  "), std::string::npos);
  EXPECT_EQ(ee_writes(), (std::vector<ee_write>{{0x86, 0x807F}}));

  // A set whose preset file is missing.
  sim_mon().frames.clear();
  file("daf_adj.dat", "ONLY nofile.dat\n");
  out = run("e", NO_FILES);
  EXPECT_NE(out.find("<DAF PRESET> File open error\nHit return key !  "), std::string::npos);
  EXPECT_EQ(ee_writes(), (std::vector<ee_write>{{0x86, 0x807F}}));

  // A daf_adj.dat without a complete set is reported like a missing one.
  sim_mon().frames.clear();
  file("daf_adj.dat", "LONELY\n");
  out = run("e", NO_FILES);
  EXPECT_NE(out.find("NO <DAF_ADJ.dat> file!!\n"), std::string::npos);
  EXPECT_EQ(ee_writes().size(), 1u);
}

TEST_F(daf, several_sets_ask_until_a_listed_number_is_typed) {
  // Ten sets: nine are listed and can be chosen, the tenth is ignored.
  std::string sets;
  for (int i = 1; i <= 10; i++) sets += "SET" + std::to_string(i) + "_name_longer_than_15 set" + std::to_string(i) + ".dat\n";
  file("daf_adj.dat", sets);
  file("set9.dat", "P09 0 0 0 0\n");
  file("set2.dat", "P09 1 1 1 1\n");
  std::string out = run("e", "\n0\n\n\nx\n9\n");
  EXPECT_NE(out.find(" 1 : SET1_name_longer_than_15\n"), std::string::npos);
  EXPECT_NE(out.find(" 9 : SET9_name_longer_than_15\n"), std::string::npos);
  EXPECT_EQ(out.find(" 10 : "), std::string::npos);
  // "0", the empty line (with the line after it) and "x" are refused.
  EXPECT_EQ(count_of(out, "Select adjusting SET ->\x81\x40"), 4u);
  EXPECT_EQ(ee_writes(), (std::vector<ee_write>{{0x86, 0x807F}, {0x9E, 0x8040}, {0x9F, 0x7F30}}));
}

TEST_F(daf, records_beyond_the_factory_presets_overwrite_nothing_and_seventeen_write_nothing) {
  file("daf_adj.dat", "KQ5 p.dat\n");
  file("p.dat", presets(16));
  const std::vector<uint16_t> before(sim_mon().ee, sim_mon().ee + 512);
  run("e", "\n");
  std::vector<ee_write> w = ee_writes();
  // Word 0x86, then the 13 factory preset records (0x9E .. 0xFF); records
  // 14 to 16 would lie on the user preset area (0x106 ..) and are left out.
  ASSERT_EQ(w.size(), 1u + 26u);
  EXPECT_EQ(w.back().address, 0xFF);
  for (int a = 0; a < 0x9E; a++) {
    if (a == 0x86) continue;
    EXPECT_EQ(sim_mon().ee[a], before[a]) << a;
  }
  for (int a = 0x100; a < 512; a++) EXPECT_EQ(sim_mon().ee[a], before[a]) << a;
  for (const sim_frame& f : sim_mon().frames) EXPECT_NE(f.cmd, CMD_EE_WRITE1);

  sim_mon().frames.clear();
  file("p.dat", presets(17));
  run("e", "\n");
  EXPECT_EQ(ee_writes().size(), 1u);
}

TEST_F(daf, a_word_where_a_number_belongs_writes_nothing_from_that_file) {
  file("vsr_daf.dat", "VSR1 1 1\nVSR2 one 1\n");
  file("daf_adj.dat", "KQ5 p.dat\n");
  file("p.dat", "P09 1 1 1 1\nP10 1 1 1.5 1\n");
  std::string out = run("e", "\n\n");
  EXPECT_NE(out.find("<VSR_DAF.dat> File format error !!\nHit return key !  "), std::string::npos);
  EXPECT_NE(out.find("<DAF PRESET> File format error !!\nHit return key !  "), std::string::npos);
  EXPECT_EQ(ee_writes(), (std::vector<ee_write>{{0x86, 0x807F}}));

  // An offset beyond 16 bits is no offset either.
  sim_mon().frames.clear();
  std::filesystem::remove("daf_adj.dat");
  file("vsr_daf.dat", "VSR1 1 1\nVSR2 1 -40000\n");
  out = run("e", "\n");
  EXPECT_NE(out.find("<VSR_DAF.dat> File format error !!\nHit return key !  "), std::string::npos);
  EXPECT_EQ(ee_writes(), (std::vector<ee_write>{{0x86, 0x807F}}));
}

TEST_F(daf, files_ending_in_a_dos_end_of_file_mark_read_as_without_it) {
  // Files saved by a DOS editor end with Ctrl-Z, often right after the
  // last field.
  file("vsr_daf.dat", "A 1 1\r\nB 1 1\r\nC 1 1\r\nD 1 1\x1a");
  file("daf_adj.dat", "ONLY p.dat\x1a");
  file("p.dat", "P09 1 1 1 1\x1a\r\nP10 9 9 9 9\r\n");
  std::string out = run();
  EXPECT_EQ(out.find("error"), std::string::npos);
  std::vector<uint16_t> addresses;
  for (const ee_write& w : ee_writes()) addresses.push_back(w.address);
  EXPECT_EQ(addresses, (std::vector<uint16_t>{0x0D, 0x1D, 0x2D, 0x3D, 0x86, 0x9E, 0x9F}));
  EXPECT_EQ(sim_mon().ee[0x9E], 0x8141);
}

}  // namespace
