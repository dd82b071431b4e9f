/*
 * Exercises the main menu's start-up files and key handling. The tests write "menuptr.usp" or
 * "vsrintp.dat", run the loaders or main_menu itself on scripted keys, then compare the
 * program-wide records, the terminal output and the saved file. Menu cursors and intp_timing are
 * globals that outlive a test, so a test whose result could be met by leftover values resets them
 * first. Keys are typed before the call that reads them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kq5adj.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"
#include "testsupport/workdir.h"

namespace {

// A timing file, so that main_menu starts without a report.
const char TIMINGS[] = "31.5 60\r\n48.4 60\r\n68.7 85\r\n91.1 85\r\n";

class MainMenuTest : public ::testing::Test {
 protected:
  temp_workdir wd;
  static void put(const std::string& name, const std::string& text) { write_file(name, text); }
  static std::string get(const std::string& name) { return read_file(name); }
  // Counts overlapping matches too, because the search resumes one character after each hit: "aa"
  // occurs twice in "aaa".
  static int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
    return n;
  }
};

TEST_F(MainMenuTest, RemembersPositionsWithinEachMenu) {
  struct Case {
    const char* file;
    int main, other, vsr, intp, carried0, carried5;
  } cases[] = {
      {"3", 3, 0, 0, 0, 0, 0},
      {"3\r\n5\r\n2\r\n7\r\n9\r\n1\r\n2\r\n3\r\n4\r\n5\r\n", 3, 5, 2, 9, 7, 5},
      {"2 x 3", 2, 0, 0, 0, 0, 0},                // a word ends the reading
      {"-1 30 4 -7 14 0 0 0 0 -9", 1, 0, 0, 0, -7, -9},  // out of range: start values
      {"9\n29\n3\n0\n13", 9, 29, 3, 13, 0, 0},
  };
  // Start values are restored for each row, so a short file such as "3" shows that the menus it
  // does not reach keep theirs. The fourth number belongs to menu_carried_cursor[0] and the fifth
  // to intp_menu_rec. Carried numbers have no range check: -7 is kept, while 30 for the 30-item
  // OTHER menu falls back to 0.
  for (const Case& c : cases) {
    main_menu_rec.cursor = 1;
    other_menu_rec.cursor = vsr_menu_rec.cursor = intp_menu_rec.cursor = 0;
    for (int16_t& v : menu_carried_cursor) v = 0;
    put("menuptr.usp", c.file);
    menu_positions_load();
    EXPECT_EQ(main_menu_rec.cursor, c.main) << c.file;
    EXPECT_EQ(other_menu_rec.cursor, c.other) << c.file;
    EXPECT_EQ(vsr_menu_rec.cursor, c.vsr) << c.file;
    EXPECT_EQ(intp_menu_rec.cursor, c.intp) << c.file;
    EXPECT_EQ(menu_carried_cursor[0], c.carried0) << c.file;
    EXPECT_EQ(menu_carried_cursor[5], c.carried5) << c.file;
  }
}

TEST_F(MainMenuTest, SavesTenLinesWithDosLineEndsCarryingUnknownMenus) {
  put("menuptr.usp", "3 5 2 7 9 -1 2 3 4 5");
  menu_positions_load();
  // With the input gone, the text compared below can only come from the save.
  unlink("menuptr.usp");
  menu_positions_save();
  EXPECT_EQ(get("menuptr.usp"), "3\r\n5\r\n2\r\n7\r\n9\r\n-1\r\n2\r\n3\r\n4\r\n5\r\n");
}

TEST_F(MainMenuTest, MissingOrIncompleteTimingFileIsReported) {
  // The second text holds seven numbers where four points of two fields need eight.
  for (const char* content : {static_cast<const char*>(nullptr), "31.5 60 48.4 60 68.7 85 91.1"}) {
    unlink("vsrintp.dat");
    if (content) put("vsrintp.dat", content);
    term_script t;
    t.type("\n");
    intp_timings_load();
    EXPECT_EQ(t.take(), "make [VSRINTP.DAT] !!!\nHit return key !  ");
    EXPECT_EQ(t.pos, t.input.size());
    // The short file does give 91.1 for this point, yet an incomplete record must not leave it
    // behind.
    EXPECT_EQ(intp_timing[3].fh_khz, 0.0f);
  }
  unlink("vsrintp.dat");  // found in any letter case
  put("VSRINTP.DAT", "31.5 60\r\n48.4 60\r\n68.7 85\r\n91.1 85\r\n");
  term_script t;
  intp_timings_load();
  EXPECT_EQ(t.take(), "");
  EXPECT_FLOAT_EQ(intp_timing[2].fh_khz, 68.7f);
  EXPECT_FLOAT_EQ(intp_timing[3].fv_hz, 85.0f);
}

TEST_F(MainMenuTest, StationTimingFilesLoadAsAStationReadThem) {
  const std::string zeros(80, '0');
  const struct {
    std::string file;
    float fh3, fv3;
  } cases[] = {
      {"31.5 60\r\n48.4 60\r\n68.7 85\r\n91.1 85.0Hz\r\n", 91.1f, 85.0f},
      {"31.5 60 48.4 60 68.7 85 " + zeros + "91.1 " + zeros + "85", 91.1f, 85.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Clearing the table keeps the first row's results from satisfying the second.
    for (auto& timing : intp_timing) timing = {0.0f, 0.0f};
    put("vsrintp.dat", c.file);
    term_script t;
    intp_timings_load();
    EXPECT_EQ(t.take(), "");
    EXPECT_FLOAT_EQ(intp_timing[0].fh_khz, 31.5f);
    EXPECT_FLOAT_EQ(intp_timing[2].fv_hz, 85.0f);
    // Exact comparison: trailing text or 80 leading zeros must not shift the float at all.
    EXPECT_EQ(intp_timing[3].fh_khz, c.fh3);
    EXPECT_EQ(intp_timing[3].fv_hz, c.fv3);
  }
}

TEST_F(MainMenuTest, ChoiceSavesPositionsAndRunsTheItemQRunsItAgain) {
  sim_start(SIM_KQ5, nullptr);
  put("vsrintp.dat", TIMINGS);
  term_script t;
  // From " 2) ..." over to "10) Show Version & Error ", choose it, leave the
  // version screen with a key; "Q" runs the same item again; "e" leaves.
  t.type(KS_RIGHT + KS_DOWN + KS_DOWN + KS_DOWN + "\r" + "x" + "Q" + "x" + "e");
  main_menu();
  std::string out = t.take();
  // One hit for the chosen item and one for its repeat by "Q".
  EXPECT_EQ(count(out, "ID DATA = "), 2);
  // The cursor counts from 0, so item 10 is saved as 9.
  EXPECT_EQ(get("menuptr.usp").substr(0, 3), "9\r\n");
  // The screen ends cleared, with the cursor shown and attributes normal.
  EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
  EXPECT_EQ(t.pos, t.input.size());
}

TEST_F(MainMenuTest, LeavingDoesNotSavePositions) {
  for (const char* keys : {"e", "E", "\x1b\x1b"}) {
    unlink("menuptr.usp");
    put("vsrintp.dat", TIMINGS);
    term_script t;
    // The cursor moves first, so there is a changed position that leaving could have saved.
    t.type(KS_DOWN + keys);
    main_menu();
    EXPECT_NE(access("menuptr.usp", F_OK), 0);
    EXPECT_EQ(t.pos, t.input.size());
  }
}

}  // namespace
