// kq5adj's special adjust list in a real terminal: video level, DAF, the
// 6550K calculation, V.OSC and the final tune with the example data files,
// the stored results read back from the simulated monitor's state file.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

// Starts kq5adj on the simulator with the bar on " 8) Special ADJUST ",
// chooses it and waits for the list's question.
void open_special(e2e_terminal& t) {
  t.write_file("menuptr.usp", "7\r\n");
  if (!t.has_file("vsrintp.dat")) e2e_kq5_timings(t);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim"}));
  ASSERT_TRUE(t.wait_reverse(5, 41, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
}

// Answers the list's question with a typed line.
void answer(e2e_terminal& t, const std::string& line) {
  ASSERT_TRUE(t.wait_text("Which data do you wanna change ( 1 - 9  ,  e:exit ) ? -> "));
  ASSERT_TRUE(t.wait_line_mode());
  t.type(line + "\r");
}

// Waits for a prompt that reads a typed line and answers it.
void reply(e2e_terminal& t, const std::string& prompt, const std::string& line) {
  ASSERT_TRUE(t.wait_text(prompt));
  ASSERT_TRUE(t.wait_line_mode());
  t.type(line + "\r");
}

void leave(e2e_terminal& t) {
  answer(t, "e");
  ASSERT_TRUE(t.wait_text_at(1, 1, "<< KQ5 ADJUST PROGRAM   MAIN MENU  >>"));
  ASSERT_TRUE(t.wait_key_mode());
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());
}

// One EEPROM word from the simulator's state file after the run.
unsigned ee_word(const e2e_terminal& t, unsigned address) { return e2e_state_ee(t, "kq5sim.txt", address); }

std::string ee_line(unsigned base, const std::vector<unsigned>& words) {
  std::string s = "ee ";
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03x", base);
  s += buf;
  for (unsigned w : words) {
    std::snprintf(buf, sizeof buf, " %04x", w);
    s += buf;
  }
  return s;
}

void copy_examples(const e2e_terminal& t) {
  std::filesystem::path examples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples" / "kq5adj";
  for (const auto& e : std::filesystem::directory_iterator(examples))
    if (e.path().extension() != ".md") std::filesystem::copy_file(e.path(), t.path(e.path().filename().string()));
}

// A missing data file is reported until the operator has read it: the
// screen that follows would otherwise wipe the message at once.
::testing::AssertionResult report_stays(e2e_terminal& t, const std::string& message) {
  if (auto r = t.wait_text("Hit return key !"); !r) return r;
  if (auto r = t.wait_line_mode(); !r) return r;
  if (auto r = t.wait_quiet(); !r) return r;
  if (!t.contains(message)) return ::testing::AssertionFailure() << message << " was wiped\n" << t.dump();
  t.key_enter();
  return ::testing::AssertionSuccess();
}

TEST(SpecialAdjust, MissingFilesAreReportedUntilReturn) {
  e2e_terminal t;
  open_special(t);
  answer(t, "3");
  EXPECT_TRUE(report_stays(t, "make [COL_6550.DAT] !!!"));
  std::remove(t.path("vsrintp.dat").c_str());
  answer(t, "2");
  EXPECT_TRUE(report_stays(t, "make [VSRINTP.DAT] !!!"));
  leave(t);
}

TEST(SpecialAdjust, VideoLevelFractionAndStore) {
  e2e_terminal t;
  e2e_kq5_state(t, std::vector<int>(0x26, 0x80), 0, {ee_line(0x60, {0, 0, 0, 0, 0, 0, 0, 0x3C80})});
  open_special(t);
  answer(t, "1");
  reply(t, "    then hit return key ! ", "");
  ASSERT_TRUE(t.wait_text("HIT RETURN KEY !"));
  ASSERT_TRUE(t.wait_key_mode());
  ASSERT_TRUE(t.wait_text_at(15, 1, "Contrast(1.0Vpp) = Contrast(0.7Vpp) x --- "));
  EXPECT_EQ(t.text(14, 40, 2), "80");
  EXPECT_EQ(t.text(16, 40, 2), "ff");
  for (int i = 0; i < 16; ++i) t.key_up();
  t.key_down();
  ASSERT_TRUE(t.wait_text_at(14, 40, "8f"));
  t.key_enter();
  leave(t);
  EXPECT_EQ(ee_word(t, 0x67), 0x3C8Fu);
}

TEST(SpecialAdjust, VoscAtVsr2AndInterpolation) {
  e2e_terminal t;
  std::vector<int> dac(0x26, 0x80);
  dac[0x13] = 0x62;
  // fV counts (word 8) and V.OSC words (word 9) of the four points.
  const unsigned x[4] = {25000, 20000, 12500, 10000};
  const unsigned w[4] = {0x1200, 0xAB00, 0x3400, 0xCD8C};
  std::vector<std::string> ee;
  for (unsigned p = 0; p < 4; ++p) {
    std::vector<unsigned> rec(16, 0x8080);
    rec[8] = x[p];
    rec[9] = w[p];
    ee.push_back(ee_line(0x10 * p, rec));
  }
  e2e_kq5_state(t, dac, 0, ee);
  e2e_sim_control(t).set("signal", "48.4 60 ++");
  copy_examples(t);  // vsrintp.dat: VSR2 is 48.4 kHz, 60 Hz
  open_special(t);
  answer(t, "4");
  ASSERT_TRUE(t.wait_text("V.OSC MENU"));
  ASSERT_TRUE(t.wait_reverse(3, 1, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
  reply(t, "Please input 'THIS' timing . Then HIT RETURN key !!", "");
  ASSERT_TRUE(t.wait_text("V.OSC"));
  ASSERT_TRUE(t.wait_text_at(3, 30, "  62"));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
  t.key_up();
  t.key_up();
  ASSERT_TRUE(t.wait_text_at(3, 30, "  64"));
  t.key_enter();
  t.type("e");  // store VSR2
  ASSERT_TRUE(t.wait_reverse(3, 1, 25));
  t.type("e");  // leave the point menu: interpolation
  leave(t);
  EXPECT_EQ(ee_word(t, 0x19), 0xAB64u);
  EXPECT_EQ(ee_word(t, 0x09), 0x125Cu);  // 92
  EXPECT_EQ(ee_word(t, 0x29), 0x347Cu);  // 124
  EXPECT_EQ(ee_word(t, 0x39), 0xCD8Cu);
}

TEST(SpecialAdjust, DafColourAndFinalTuneWithTheExampleFiles) {
  e2e_terminal t;
  e2e_kq5_state(t, std::vector<int>(0x26, 0x80), 0,
                {ee_line(0x50, {0, 0, 0, 0, 0, 0, 0, 0, 0xC811, 0xC922, 0xCA33, 0x0044, 0x0055, 0x0066, 0, 0})});
  e2e_sim_control(t).set("signal", "91.1 85 ++");
  copy_examples(t);
  open_special(t);

  // DAF at INTP[3]: H.DAF GAIN two steps up, then the second set.
  answer(t, "2");
  reply(t, "Please input 'THIS' timing . Then HIT RETURN key !!", "");
  ASSERT_TRUE(t.wait_text("Adjust DAF data. Then hit 'e' key."));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_right();
  t.key_right();
  ASSERT_TRUE(t.wait_text_at(4, 1, "H.DAF GAIN : 82"));
  t.type("e");
  ASSERT_TRUE(t.wait_text(" 2 : KQ5-17_LR"));
  reply(t, "Select adjusting SET ->", "2");

  // 6550K from the 9300K sub-contrasts.
  answer(t, "3");
  reply(t, "OK (y/n) ? -> ", "y");
  reply(t, "finished . ( Hit return key ) ", "");

  // Final tune: keep the user presets, second flag.
  answer(t, "9");
  reply(t, "CANCEL USER PRESET DATA (y/n)? -> ", "n");
  ASSERT_TRUE(t.wait_text(" 3 : EUROPE_TCO"));
  reply(t, "Select FLAG ->", "2");
  reply(t, "Hit retuen key !  ", "");
  leave(t);

  // DAF: per point (vsr_daf.dat), positions, first preset of daf_lr.dat.
  EXPECT_EQ(ee_word(t, 0x0D), 0x5A76u);  // 0x82 - 40, 0x80 - 10
  EXPECT_EQ(ee_word(t, 0x3D), 0x8280u);
  EXPECT_EQ(ee_word(t, 0x86), 0x8080u);
  EXPECT_EQ(ee_word(t, 0x9E), 0x8357u);  // H.DAF POSI + 3, H.DAF GAIN - 43
  EXPECT_EQ(ee_word(t, 0x9F), 0x807Au);  // V.DAF POSI + 0, V.DAF GAIN - 6
  // 6550K: red copied, green x 0.92, blue x 0.78; low light kept.
  EXPECT_EQ(ee_word(t, 0x5B), 0xC844u);
  EXPECT_EQ(ee_word(t, 0x5C), 0xB855u);
  EXPECT_EQ(ee_word(t, 0x5D), 0x9D66u);
  // Final tune: masked words kept, the rest typical, flag 2.
  EXPECT_EQ(ee_word(t, 0x40), 0x0002u);
  EXPECT_EQ(ee_word(t, 0x41), 0x0000u);
  EXPECT_EQ(ee_word(t, 0x42), 0x0000u);
  EXPECT_EQ(ee_word(t, 0x67) >> 8, 0x0Au);
  EXPECT_EQ(ee_word(t, 0x100), 0xFFFFu);
}

}  // namespace
