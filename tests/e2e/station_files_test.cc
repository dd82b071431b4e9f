// Station files, names and typed answers through the built programs, as
// the stations took them: numbers the stations' conversion did not know,
// a save that fails in the middle, an image from standard input, names
// with control and foreign bytes, TABs in answers, negative addresses,
// the information screens printing as they read, labels holding their
// columns, and names of any length in other directories.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

// Waits for a prompt that reads a typed line and answers it.
void reply(e2e_terminal& t, const std::string& prompt, const std::string& line) {
  ASSERT_TRUE(t.wait_text(prompt));
  ASSERT_TRUE(t.wait_line_mode());
  t.type(line + "\r");
}

// A kq5adj image as the stations write it: CR LF before every row of
// eight, each value after a blank in four columns.
std::string kq5_image(unsigned salt) {
  std::string s;
  for (int a = 0; a < 512; a++) {
    if (a % 8 == 0) s += "\r\n";
    char buf[8];
    std::snprintf(buf, sizeof buf, " %4x", (static_cast<unsigned>(a) * 0x9E37u + salt) & 0xFFFF);
    s += buf;
  }
  return s;
}

// Starts kq5adj on the simulator with the bar on main-menu item i (ten
// items, five a column) and chooses it.
void kq5_choose(e2e_terminal& t, int item, const std::vector<std::string>& args = {"--sim"}) {
  t.write_file("menuptr.usp", std::to_string(item) + "\r\n");
  if (!t.has_file("vsrintp.dat")) e2e_kq5_timings(t);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, args));
  ASSERT_TRUE(t.wait_reverse(3 + item % 5, item < 5 ? 1 : 41, 25));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
}

// Starts p4nadj's service menu set with the bar on item i (sixteen
// items, eight a column) and chooses it.
void p4n_choose(e2e_terminal& t, int item) {
  t.write_file("menuptr.usp", std::to_string(item) + "\r\n");
  e2e_p4n_timings(t);
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim", "--service"}));
  ASSERT_TRUE(t.wait_reverse(3 + item % 8, item < 8 ? 1 : 41, 21));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
}

const char SPECIAL_QUESTION[] = "Which data do you wanna change ( 1 - 9  ,  e:exit ) ? -> ";

void kq5_leave_special(e2e_terminal& t) {
  reply(t, SPECIAL_QUESTION, "e");
  ASSERT_TRUE(t.wait_text_at(1, 1, "<< KQ5 ADJUST PROGRAM   MAIN MENU  >>"));
  ASSERT_TRUE(t.wait_key_mode());
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
}

// ---- numbers and names in the data files ---------------------------------------

TEST(StationFiles, ColourFactorsTheStationsCouldNotReadWriteNothing) {
  // The stations' "%f" had no inf, nan or hexadecimal floats.
  for (const char* factors : {"nan 0.780\r\n", "0.920 inf\r\n", "0x1p3 0.780\r\n"}) {
    SCOPED_TRACE(factors);
    e2e_terminal t;
    e2e_kq5_state(t, std::vector<int>(0x26, 0x80), 0, {"ee 058 a011 c822 c933 44 55 66"});
    t.write_file("col_6550.dat", factors);
    kq5_choose(t, 7);
    reply(t, SPECIAL_QUESTION, "3");
    ASSERT_TRUE(t.wait_text("<COL_6550.DAT> File format error !!"));
    reply(t, "Hit return key !", "");
    kq5_leave_special(t);
    for (unsigned a = 0x5B; a <= 0x5D; a++)
      EXPECT_EQ(e2e_state_ee(t, "kq5sim.txt", a), 0x44u + (a - 0x5B) * 0x11) << std::hex << a;
  }
}

TEST(StationFiles, FinalTuneFilesOfLongNamesInADirectoryOfAnyCase) {
  e2e_terminal t;
  std::filesystem::path examples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples" / "kq5adj";
  std::filesystem::create_directory(t.path("Tune"));
  const char* files[][2] = {{"kq5mask.usp", "Tune/kq5mask_of_line_7.usp"},
                            {"kq5typ.usp", "Tune/kq5typ_of_line_7.usp"},
                            {"kq5flag.dat", "Tune/kq5flag_of_line_7.dat"}};
  for (const auto& f : files) std::filesystem::copy_file(examples / f[0], t.path(f[1]));
  // As a station's finaltune names them: a backslash between directory
  // and file, the letters in any case, more than fifteen characters.
  t.write_file("finaltune", "KQ5_STD  TUNE\\KQ5MASK_OF_LINE_7.USP  tune\\kq5typ_of_line_7.usp  Tune\\KQ5FLAG_OF_LINE_7.DAT\r\n");
  kq5_choose(t, 7);
  reply(t, SPECIAL_QUESTION, "9");
  reply(t, "CANCEL USER PRESET DATA (y/n)? -> ", "n");
  ASSERT_TRUE(t.wait_text(" 3 : EUROPE_TCO"));
  reply(t, "Select FLAG ->", "2");
  reply(t, "Hit retuen key !  ", "");
  kq5_leave_special(t);
  EXPECT_EQ(e2e_state_ee(t, "kq5sim.txt", 0x40), 0x0002u);  // the second flag setting
}

TEST(StationFiles, P4nTimingsWhoseLastRecordLacksTheUnusedField) {
  e2e_terminal t;
  t.write_file("vsrintp.dat", "31.5 60.0 00\r\n48.4 60.0 00\r\n60.0 75.0 00\r\n68.7 75.0\r\n");
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim"}));
  ASSERT_TRUE(t.wait_text("MAIN MENU"));
  EXPECT_NE(t.output().find("THE POWER AND CONNETOR OF SET AND COMMUNICATION ADAPTER MUST BE READY !"),
            std::string::npos);
  EXPECT_EQ(t.output().find("make [VSRINTP.DAT]"), std::string::npos);
  ASSERT_TRUE(t.wait_key_mode());
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
}

// ---- images: a save that fails in place, standard input -------------------------

TEST(StationFiles, ASaveThatFailsInPlaceLeavesNoImage) {
  // No temporary name fits beside a name this long, so the file is
  // written in place; a file-size limit set once the save is under way
  // (the simulator has written its state by then) stops it in the middle.
  const std::string name(250, 'w');
  e2e_terminal t;
  t.write_file(name, kq5_image(0x1234));
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim", "--sim-clock", "20k", "--save", name}));
  ASSERT_TRUE(t.wait_text("save www"));  // the progress line
  rlimit limit{2048, RLIM_INFINITY};
  ASSERT_EQ(prlimit(t.pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  ASSERT_EQ(t.read_file(name), kq5_image(0x1234)) << "the save was over before the limit";
  e2e_exit e = t.wait_exit();
  EXPECT_TRUE(e.ended && !e.signalled && e.status != 0) << e.describe();
  EXPECT_NE(t.output().find("written in place and is left empty"), std::string::npos) << t.dump();
  EXPECT_EQ(t.read_file(name), "");
}

TEST(StationFiles, StandardInputReadsAsTheSameFileReads) {
  const std::string image = kq5_image(0);
  const struct {
    std::string text;
    bool image;
  } cases[] = {
      {"0x " + image, false},  // "0x" is 0 before its "x", which is no number
      {"0x0" + image, true},   // "0x0" then the 512 values: one value too many is not read
      {image, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 8));
    std::string said[2];
    int status[2];
    for (int from_stdin = 0; from_stdin < 2; from_stdin++) {
      e2e_options o;
      o.stdin_pipe = from_stdin;
      e2e_terminal t(o);
      t.write_file("img.usp", c.text);
      ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim", "--quiet", "--compare", from_stdin ? "-" : "img.usp"}));
      if (from_stdin) {
        t.send(c.text);
        t.close_input();
      }
      e2e_exit e = t.wait_exit();
      ASSERT_TRUE(e.ended && !e.signalled) << e.describe();
      status[from_stdin] = e.status;
      said[from_stdin] = t.contains("not an EEPROM image") ? "refused" : t.contains("AD:") ? "compared" : "?";
    }
    EXPECT_EQ(said[0], c.image ? "compared" : "refused");
    EXPECT_EQ(said[1], said[0]);
    EXPECT_EQ(status[1], status[0]);
  }
}

TEST(StationFiles, ACommandRunsClosingNoteNamesTheProgramOnce) {
  // The simulator's state file fits under the file-size limit (with room
  // for a longer process number); once the load is under way a setting
  // makes it nine characters longer ("applied 1000000000"), so that the
  // state can no longer be saved.
  std::size_t state_size = 0;  // as a running simulator writes it
  {
    e2e_terminal probe;
    e2e_kq5_timings(probe);
    ASSERT_TRUE(probe.start(KQ5ADJ_PATH, {"--sim"}));
    ASSERT_TRUE(probe.wait_text("MAIN MENU"));
    state_size = probe.read_file("kq5sim.txt").size();
    probe.type("e");
    ASSERT_TRUE(probe.wait_exit_status(0));
  }
  e2e_options o;
  o.file_size_limit = static_cast<long long>(state_size) + 8;
  e2e_terminal t(o);
  t.write_file("img.usp", kq5_image(0x55));
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim", "--sim-clock", "20k", "--load", "img.usp"}));
  ASSERT_TRUE(t.wait_text("load img.usp"));  // the progress line
  t.write_file("monsim.ctl.new", "seq 1000000000\njitter 1000000000 0 0\n");
  std::filesystem::rename(t.path("monsim.ctl.new"), t.path("monsim.ctl"));
  EXPECT_TRUE(t.wait_exit().ended);
  EXPECT_NE(t.output().find("kq5adj: kq5sim.txt: "), std::string::npos) << t.dump();
  EXPECT_EQ(t.output().find("kq5adj: kq5adj:"), std::string::npos) << t.dump();
}

// ---- names shown and answers typed ------------------------------------------------

TEST(StationFiles, RememberedNamesAreShownWithoutWhatWouldActOnTheTerminal) {
  const struct {
    const char* remembered;
    const char* shown;
  } cases[] = {
      {"\x1b]2;TITLE\x07.usp", "[?]2;TITLE?.usp]"},
      {"caf\xe9.usp", "[caf?.usp]"},  // a Latin-1 byte on a UTF-8 terminal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    e2e_terminal t;
    t.write_file("KQ5adj.usp", c.remembered);
    kq5_choose(t, 6);  // " 7) EEPROM -> FILE"
    ASSERT_TRUE(t.wait_text(std::string("EEPROM -> FILE NAME (q or Q escape) ") + c.shown));
    EXPECT_EQ(t.output().find("\x1b]"), std::string::npos);
    reply(t, "EEPROM -> FILE NAME", "q");
    ASSERT_TRUE(t.wait_text("MAIN MENU"));
    ASSERT_TRUE(t.wait_key_mode());
    t.type("e");
    EXPECT_TRUE(t.wait_exit_status(0));
  }
}

TEST(StationFiles, ATabInAnAnswerSeparatesAsTheStationsReadersSawIt) {
  {
    // The file name is the answer's first word.
    e2e_terminal t;
    kq5_choose(t, 6);
    reply(t, "EEPROM -> FILE NAME", "ab\tc.usp");
    ASSERT_TRUE(t.wait_for([&] { return t.has_file("KQ5adj.usp"); }, "the save", 30000ms));
    EXPECT_EQ(t.read_file("KQ5adj.usp"), "ab");
    EXPECT_TRUE(t.has_file("ab"));
    EXPECT_FALSE(t.has_file("abc.usp"));
    ASSERT_TRUE(t.wait_key_mode(30000ms));
    t.type("e");
    EXPECT_TRUE(t.wait_exit_status(0));
  }
  // p4nadj's service screens: the address ends at the TAB; a negative
  // address is refused as typed, never wrapped into the EEPROM.
  e2e_terminal t;
  std::vector<unsigned> cells(0x300, 0);
  cells[0x001] = 0x11;
  cells[0x1A5] = 0x22;
  t.write_file("p4nsim.txt", e2e_state_text("p4n", cells));
  p4n_choose(t, 11);  // "12) Read  EEPROM data"
  reply(t, "input address > 0x", "1\ta5");
  ASSERT_TRUE(t.wait_text("data = 0x11"));
  EXPECT_TRUE(t.contains("input address > 0x1 a5"));  // the TAB echoed as a blank
  ASSERT_TRUE(t.wait_key_mode());
  t.type(" ");
  ASSERT_TRUE(t.wait_reverse(6, 41, 21));
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(7, 41, 21));  // "13) Write EEPROM data"
  t.key_enter();
  reply(t, "input address > 0x", "-ffffffff");
  ASSERT_TRUE(t.wait_text("address 0x-ffffffff is outside the EEPROM (0x0 - 0x2ff)"));
  EXPECT_FALSE(t.contains("Old data"));
  reply(t, "Hit return key !", "");
  ASSERT_TRUE(t.wait_reverse(7, 41, 21));
  ASSERT_TRUE(t.wait_key_mode());
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_EQ(e2e_state_ee(t, "p4nsim.txt", 0x001), 0x11u);
}

// ---- screens ----------------------------------------------------------------------

TEST(StationFiles, InformationScreensShowWhatWasReadBeforeTheMonitorFellSilent) {
  const struct {
    const char* program;
    long answers;            // the monitor answers this many frames, then no more
    const char* last_shown;  // the last line printed before the next read
  } cases[] = {
      // kq5adj: every figure but the preset point.
      {"kq5adj", 41, "DPMS:ON STATE"},
      // p4nadj: its four start-up reads, then everything before the mode
      // word's second reading.
      {"p4nadj", 4 + 31, "Sub-Contrast =  R :"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    e2e_terminal t;
    e2e_sim_control(t).set("answer-limit", std::to_string(c.answers));
    if (std::string(c.program) == "kq5adj")
      kq5_choose(t, 8);  // " 9) Information Service"
    else
      p4n_choose(t, 8);  // " 9) Information Service !!"
    ASSERT_TRUE(t.wait_text("OK ? enter CRLF"));
    EXPECT_NE(t.find_row(c.last_shown), 0) << t.dump();
    EXPECT_EQ(t.find_row("Signal:"), 0) << t.dump();
    t.signal(SIGTERM);
    EXPECT_TRUE(t.wait_exit().ended);
  }
}

TEST(StationFiles, DacChangeLabelsKeepTheirColumnsAndTheValuesStay) {
  e2e_terminal t;
  p4n_choose(t, 15);  // "16) Special Service"
  reply(t, "What data, do you want to change ( 1 - 3  ,  e:exit ) ? -> ", "2");
  ASSERT_TRUE(t.wait_text_at(1, 1, "<< P4N Series ADJUST PROGRAM  DAC CHANGE MENU >> ( e:exit ) <Ver0.5>"));
  ASSERT_TRUE(t.wait_key_mode());
  // TILT (item 15) and R low light (item 18), on rows 5 and 8 of the
  // right column, their labels written with TABs.
  const std::string tilt = t.text(5, 70, 4);
  const std::string r_low = t.text(8, 70, 4);
  ASSERT_NE(tilt, "    ");
  ASSERT_NE(r_low, "    ");
  t.key_right();  // item 13, then down over TILT and R low light
  for (int i = 0; i < 6; i++) t.key_down();
  ASSERT_TRUE(t.wait_reverse(9, 41, 25));
  EXPECT_EQ(t.text(5, 70, 4), tilt) << t.dump();
  EXPECT_EQ(t.text(8, 70, 4), r_low);
  EXPECT_TRUE(t.is_plain(5, 66, 4)) << t.dump();
  t.signal(SIGTERM);
  EXPECT_TRUE(t.wait_exit().ended);
}

}  // namespace
