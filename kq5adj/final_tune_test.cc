// Final tune through the link and the simulated monitor: the merge, the
// user-preset cancel, the flag choice, and bad files stopping everything.
#include "kq5adj/special_fixture.h"

namespace {

// Runs final_tune() against the simulated monitor, with its input files written to disk and the
// operator's answers queued, then compares the EEPROM writes and screen text with what is
// expected. The three vectors are the model: write_images() carries mask and typical to their
// files, but eeprom reaches the monitor only where a test copies it into sim_mon().ee. merged()
// works from the vectors, so a changed vector must be written out again before the next run or the
// expectation no longer fits. Tests that run the procedure several times clear the recorded frames
// in between, since ee_writes() would otherwise include the earlier run.
class final_tune_t : public special_env {
 protected:
  std::vector<uint16_t> eeprom, mask, typical;

  void SetUp() override {
    special_env::SetUp();
    eeprom.resize(512);
    // High byte from the monitor, low byte from the typical image: word 0 merges 0x1234 and 0xABCD
    // to 0x12CD.
    mask.assign(512, 0xFF00);
    typical.resize(512);
    for (int a = 0; a < 512; a++) {
      // Both images change from word to word, so a value stored at the wrong address shows up as a
      // mismatch.
      eeprom[a] = static_cast<uint16_t>(0x1234 + 7 * a);
      typical[a] = static_cast<uint16_t>(0xABCD - 3 * a);
      sim_mon().ee[a] = eeprom[a];
    }
    // The label comes first, then mask, typical and flag file; the names must match those used by
    // write_images() and the flag.dat line below.
    file("finaltune", "KQ5 mask.usp typ.usp flag.dat\r\n");
    write_images();
    file("flag.dat", "DOMESTIC 5a01 0000\r\n");
  }

  void write_images() {
    file("mask.usp", image_text(mask));
    file("typ.usp", image_text(typical));
  }

  uint16_t merged(int a) const {
    return static_cast<uint16_t>((eeprom[a] & mask[a]) | (typical[a] & ~mask[a]));
  }

  // The typed answers: the cancel question, then whatever follows.
  std::string run(const std::string& answers) {
    // All answers are queued before the call because final_tune() returns only after its last wait
    // for Return, so they must include that Return.
    t.type(answers);
    final_tune();
    return t.take();
  }

  // The merged words as written: one write per address, ascending.
  void expect_merge_written() {
    std::vector<ee_write> w = ee_writes();
    // Guards the indexing below. Preset and flag writes may follow the merge, hence at least 512
    // rather than exactly 512.
    ASSERT_GE(w.size(), 512u);
    for (int a = 0; a < 512; a++) ASSERT_EQ(w[a], (ee_write{static_cast<uint16_t>(a), merged(a)})) << a;
  }
};

TEST_F(final_tune_t, merge_keeps_mask_ones_and_takes_typical_zeros) {
  // Word 5 is traced by hand, independently of merged(): 0x1234 & 0xFF00 is 0x1200, 0xABCD &
  // 0x00FF is 0x00CD, together 0x12CD.
  eeprom[5] = 0x1234;
  sim_mon().ee[5] = 0x1234;
  mask[5] = 0xFF00;
  typical[5] = 0xABCD;
  write_images();
  // "n" with its Return declines the cancel; the second Return ends the final wait.
  std::string out = run("n\n\n");
  expect_merge_written();
  EXPECT_EQ(sim_mon().ee[5], 0x12CD);
  // Page 1 is written with its own command.
  std::size_t page1 = 0;
  for (const sim_frame& f : sim_mon().frames)
    if (!f.read && f.cmd == CMD_EE_WRITE1) page1++;
  // Addresses 0x100 to 0x1FF are 256 words; the flag words lie below them and add none.
  EXPECT_EQ(page1, 256u);
  // One flag: set without a list or a question.
  EXPECT_EQ(sim_mon().ee[0x40], 0x5a01);
  EXPECT_EQ(sim_mon().ee[0x41], 0x0000);
  EXPECT_EQ(out.find(" 1 : DOMESTIC"), std::string::npos);
  EXPECT_EQ(out.find("Select FLAG"), std::string::npos);
  EXPECT_NE(out.find("tuning start !\n\n < loading EEPROM data >\n    wait a moment ...    end\n\n"
                     " < tuning EEPROM data >\n    wait a moment ...    end\n\n"
                     " < saving data to EEPROM >\n    wait a moment ...    end\n\n"
                     "   CANCEL USER PRESET DATA (y/n)? ->   end\n\n < SET FLAG > \n"
                     "   wait a moment ...    end\n\n\ntune end .\n\n\nHit retuen key !  "),
            std::string::npos);
}

TEST_F(final_tune_t, all_ones_mask_writes_back_and_all_zero_mask_writes_typical) {
  mask.assign(512, 0xFFFF);
  write_images();
  run("n\n\n");
  for (int a = 0; a < 512; a++) {
    // The flag words are written after the merge, so these two addresses no longer hold merged
    // values.
    if (a == 0x40 || a == 0x41) continue;
    ASSERT_EQ(sim_mon().ee[a], eeprom[a]) << a;
  }
  expect_merge_written();

  sim_mon().frames.clear();
  // The first run left its flag words in the monitor, so the starting image is restored to keep
  // merged() valid.
  for (int a = 0; a < 512; a++) sim_mon().ee[a] = eeprom[a];
  mask.assign(512, 0);
  write_images();
  run("n\n\n");
  for (int a = 0; a < 512; a++) {
    if (a == 0x40 || a == 0x41) continue;
    ASSERT_EQ(sim_mon().ee[a], typical[a]) << a;
  }
  expect_merge_written();
}

TEST_F(final_tune_t, cancel_answer_y_clears_user_presets_and_anything_else_does_not) {
  std::string out = run("Y\n\n");
  for (int a = 0x100; a <= 0x147; a++) ASSERT_EQ(sim_mon().ee[a], 0xFFFF) << a;
  EXPECT_EQ(sim_mon().ee[0x46], 0x8765);
  EXPECT_EQ(sim_mon().ee[0x47], 0x4321);
  // The first word past the user presets must keep its merged value.
  EXPECT_EQ(sim_mon().ee[0x148], merged(0x148));
  std::vector<ee_write> w = ee_writes();
  // 512 merged words, 72 presets (0x100 to 0x147), two marks and two flag words, in that order;
  // the marks therefore start at index 512 + 72 = 584.
  ASSERT_EQ(w.size(), 512u + 72u + 2u + 2u);
  EXPECT_EQ(w[512], (ee_write{0x100, 0xFFFF}));
  EXPECT_EQ(w[512 + 71], (ee_write{0x147, 0xFFFF}));
  EXPECT_EQ(w[584], (ee_write{0x46, 0x8765}));
  EXPECT_EQ(w[585], (ee_write{0x47, 0x4321}));
  EXPECT_NE(out.find("(y/n)? -> \n         wait a moment ...   end\n\n"), std::string::npos);

  // Only the first character counts, so the y in "x y" is no consent, and an empty line uses up
  // the line after it, here the one with the y.
  for (const char* answer : {"n\n", "N\n", "x y\n", "\ny\n"}) {
    SCOPED_TRACE(answer);
    sim_mon().frames.clear();
    for (int a = 0; a < 512; a++) sim_mon().ee[a] = eeprom[a];
    run(std::string(answer) + "\n");
    EXPECT_EQ(ee_writes().size(), 512u + 2u);
    EXPECT_EQ(sim_mon().ee[0x100], merged(0x100));
    EXPECT_EQ(sim_mon().ee[0x46], merged(0x46));
  }
}

TEST_F(final_tune_t, several_flags_are_listed_and_asked_until_a_listed_number) {
  // Eleven flags: nine listed and choosable; a name over 99 characters is
  // cut to 99; a last record without its second word does not count.
  std::string flags;
  std::string long_name(150, 'L');
  for (int k = 1; k <= 11; k++) {
    char line[256];
    // One flag word is in lower-case and the other in upper-case hexadecimal, so both spellings
    // are read; flag 9 gets 0x109 and 0xA9.
    std::snprintf(line, sizeof line, "%s %x %X\n", k == 3 ? long_name.c_str() : (std::string("F") + std::to_string(k)).c_str(),
                  0x100 + k, 0xA0 + k);
    flags += line;
  }
  file("flag.dat", flags);
  // After the cancel answer, "0", the empty line with its follower, and "A" are refused, then "9"
  // is taken: four prompts. The last Return ends the procedure.
  std::string out = run("n\n" "0\n" "\n\n" "A\n" "9\n" "\n");
  EXPECT_NE(out.find(" 1 : F1\n 2 : F2\n 3 : " + long_name.substr(0, 99) + "\n 4 : F4\n"), std::string::npos);
  EXPECT_NE(out.find(" 9 : F9\nSelect FLAG ->\x81\x40"), std::string::npos);
  EXPECT_EQ(out.find(" 10 : "), std::string::npos);
  EXPECT_EQ(count_of(out, "Select FLAG ->\x81\x40"), 4u);
  EXPECT_EQ(sim_mon().ee[0x40], 0x109);
  EXPECT_EQ(sim_mon().ee[0x41], 0xA9);

  // Two flags, the second chosen; a cut-short last record is ignored.
  sim_mon().frames.clear();
  file("flag.dat", "ONE 1 2\nTWO 3 4\nTHREE 5");
  out = run("n\n2\n\n");
  EXPECT_EQ(out.find(" 3 : THREE"), std::string::npos);
  EXPECT_EQ(sim_mon().ee[0x40], 3);
  EXPECT_EQ(sim_mon().ee[0x41], 4);
}

TEST_F(final_tune_t, the_last_finaltune_record_wins) {
  // CUT lacks its fourth field, so NEW remains the last complete record. OLD names files that do
  // not exist, so choosing it would end in an open error.
  file("finaltune", "OLD nomask nnotyp noflag\nNEW mask.usp typ.usp flag2.dat\nCUT a b");
  file("flag2.dat", "ONLY 77 88\n");
  run("n\n\n");
  expect_merge_written();
  EXPECT_EQ(sim_mon().ee[0x40], 0x77);
  EXPECT_EQ(sim_mon().ee[0x41], 0x88);
}

TEST_F(final_tune_t, missing_files) {
  // finaltune missing or empty: reported, nothing written.
  for (const char* content : {static_cast<const char*>(nullptr), "ONLY three words"}) {
    sim_mon().frames.clear();
    if (content)
      file("finaltune", content);
    else
      std::filesystem::remove("finaltune");
    std::string out = run("\n");
    EXPECT_NE(out.find("NO <FINALTUNE> file!!\n"), std::string::npos);
    // This message waits for Return without the prompt that the other file errors print.
    EXPECT_EQ(out.find("Hit return key"), std::string::npos);
    EXPECT_TRUE(ee_writes().empty());
  }
  file("finaltune", "KQ5 mask.usp typ.usp flag.dat\n");

  std::filesystem::rename("mask.usp", "m");
  sim_mon().frames.clear();
  EXPECT_NE(run("\n").find("<FINALTUNE MASK> File open error\nHit return key !  "), std::string::npos);
  EXPECT_TRUE(ee_writes().empty());
  // The mask is read before the typical image, so it must be back in place for the next step to
  // reach the typical file's error.
  std::filesystem::rename("m", "mask.usp");

  std::filesystem::rename("typ.usp", "t");
  sim_mon().frames.clear();
  EXPECT_NE(run("\n").find("<FINALTUNE TYPICAL> File open error\nHit return key !  "), std::string::npos);
  EXPECT_TRUE(ee_writes().empty());
  std::filesystem::rename("t", "typ.usp");

  // A missing or empty flag file: the merge stays written, no flag words.
  for (const char* flags : {static_cast<const char*>(nullptr), "", "NAME_ONLY\n"}) {
    sim_mon().frames.clear();
    if (flags)
      file("flag.dat", flags);
    else
      std::filesystem::remove("flag.dat");
    std::string out = run("n\n\n");
    EXPECT_NE(out.find(" < SET FLAG > \n< FLAG > File open error\nHit return key !  "), std::string::npos);
    // The flag file is judged only after the merge is saved, so exactly the 512 merged words are
    // written. A lone name counts as no setting and is reported like a missing file.
    EXPECT_EQ(ee_writes().size(), 512u);
  }
}

TEST_F(final_tune_t, bad_files_stop_before_any_write) {
  std::string good_mask = image_text(mask);
  std::vector<uint16_t> short_image(511, 0x1111);
  // Each case spoils one file: too few words, a field that is no number, or a value too large. The
  // flag word 10000 is hexadecimal and needs 17 bits, one more than fits.
  struct {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"mask.usp", image_text(short_image), "<FINALTUNE MASK> File format error !!\nHit return key !  "},
      {"mask.usp", "zz " + good_mask, "<FINALTUNE MASK> File format error !!\nHit return key !  "},
      {"typ.usp", image_text(short_image) + " 12345", "<FINALTUNE TYPICAL> File format error !!\nHit return key !  "},
      {"flag.dat", "GOOD 1 2\nBAD 1 two\n", "< FLAG > File format error !!\nHit return key !  "},
      {"flag.dat", "BIG 10000 2\n", "< FLAG > File format error !!\nHit return key !  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Restores the files spoiled by the previous case, so that only the current one is bad.
    write_images();
    file("flag.dat", "DOMESTIC 5a01 0000\r\n");
    file(c.name, c.content);
    sim_mon().frames.clear();
    std::string out = run("\n");
    EXPECT_NE(out.find(c.message), std::string::npos);
    EXPECT_TRUE(ee_writes().empty());
    // Even a bad flag file must stop the run before the cancel question, although its words would
    // be written last.
    EXPECT_EQ(out.find("CANCEL USER PRESET"), std::string::npos);
  }
}

}  // namespace
