// kq5adj's main menu in a real terminal: drawing, the bar, the remembered
// position, choosing, and every way out leaving the terminal as it was.
#include <signal.h>

#include <filesystem>
#include <string>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

const char TITLE[] = "<< KQ5 ADJUST PROGRAM   MAIN MENU  >>     ( e:exit )      <Ver9.2>";

const char* const LABELS[10] = {
    " 1) Load data from FILE  ", " 2) Adjust H.OSC freerun ", " 3) Adjust  VSR  setting ",
    " 4) Adjust OTHER setting ", " 5) Adjust Factory preset", " 6) Clear User preset    ",
    " 7) Save data to FILE    ", " 8) Special ADJUST       ", " 9) Information Service  ",
    "10) Show Version & Error ",
};

// Where item i of the ten-item menu is drawn.
int item_row(int i) { return 3 + i % 5; }
int item_col(int i) { return i < 5 ? 1 : 41; }

// The simulated monitor keeps its state in the working directory.
void start_kq5adj(e2e_terminal& t) {
  e2e_kq5_timings(t);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim"}));
}

// The menu is drawn, the bar is on item i and on no other item, and the
// program reads keys.
::testing::AssertionResult bar_on(e2e_terminal& t, int i) {
  auto r = t.wait_reverse(item_row(i), item_col(i), 25);
  if (!r) return r << "(the bar should be on " << LABELS[i] << ")";
  if (auto k = t.wait_key_mode(); !k) return k;
  auto bars = t.reverse_spans();
  if (bars.size() != 1)
    return ::testing::AssertionFailure() << bars.size() << " reverse-video runs on the screen, not one\n" << t.dump();
  if (auto p = t.is_plain(item_row(i), item_col(i) + 25, 15); !p) return p << "(the bar is 25 columns wide)";
  if (bars[0].text != LABELS[i])
    return ::testing::AssertionFailure() << "the bar shows \"" << bars[0].text << "\"\n" << t.dump();
  return ::testing::AssertionSuccess();
}

// The way out: status 0 (or as given), screen cleared, terminal as it was.
void expect_clean_exit(e2e_terminal& t, int status = 0) {
  EXPECT_TRUE(t.wait_exit_status(status));
  EXPECT_TRUE(t.terminal_restored());
}

TEST(MainMenu, FirstDrawing) {
  e2e_terminal t;
  // Without vsrintp.dat the report stays until Return; nothing is saved.
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim"}));
  ASSERT_TRUE(t.wait_text("make [VSRINTP.DAT] !!!"));
  ASSERT_TRUE(t.wait_text("Hit return key !"));
  ASSERT_TRUE(t.wait_line_mode());
  EXPECT_FALSE(t.contains("MAIN MENU"));
  t.key_enter();
  ASSERT_TRUE(bar_on(t, 1));
  EXPECT_EQ(t.text(1, 1, 80), std::string(TITLE) + std::string(80 - sizeof TITLE + 1, ' '));
  EXPECT_EQ(t.row_text(2), "");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t.text(item_row(i), item_col(i), 25), LABELS[i]) << "item " << i;
  for (int row = 8; row <= 25; ++row) EXPECT_EQ(t.row_text(row), "") << "row " << row;
  // Nothing else on the item rows: labels are 25 columns wide.
  EXPECT_EQ(t.text(3, 26, 15), std::string(15, ' '));
  EXPECT_EQ(t.text(3, 66, 15), std::string(15, ' '));
  EXPECT_TRUE(t.is_plain(1, 1, 80));
  EXPECT_FALSE(t.cursor_visible());
  EXPECT_FALSE(t.contains("VSRINTP"));
  EXPECT_FALSE(t.has_file("menuptr.usp"));
  t.type("e");
  expect_clean_exit(t);
}

TEST(MainMenu, BarRunsThroughBothColumnsAndAround) {
  e2e_terminal t;
  start_kq5adj(t);
  ASSERT_TRUE(bar_on(t, 1));
  struct step {
    const char* key;  // "up", "down", "left", "right" or bytes to send
    int item;         // where the bar is afterwards
  };
  const step steps[] = {
      {"up", 0},    {"up", 9},     // up from the top of the left column: bottom right
      {"down", 0},  {"down", 1},   {"down", 2}, {"down", 3}, {"down", 4},
      {"down", 5},                 // bottom left on to the top right
      {"down", 6},  {"right", 1},  {"right", 6}, {"left", 1}, {"left", 6},
      {"up", 5},    {"up", 4},     // top right back to the bottom left
      {"\x1bOB", 5},               // the SS3 form of the cursor keys
      {"\x1bOD", 0},  {"\x1bOA", 9}, {"\x1bOC", 4},
      {"\x1b[1;5B", 5},            // with a modifier still a cursor key
      {"x", 5},     {"\x1b[15~", 5},  // other keys leave the bar where it is
  };
  for (const step& s : steps) {
    std::string k = s.key;
    if (k == "up") t.key_up();
    else if (k == "down") t.key_down();
    else if (k == "left") t.key_left();
    else if (k == "right") t.key_right();
    else t.send(k);
    ASSERT_TRUE(bar_on(t, s.item)) << "after key " << ::testing::PrintToString(k);
  }
  EXPECT_TRUE(t.wait_quiet(100ms));
  EXPECT_TRUE(bar_on(t, 5));
  EXPECT_EQ(t.text(item_row(5), item_col(5), 25), LABELS[5]);
  t.type("e");
  expect_clean_exit(t);
}

TEST(MainMenu, ChoosingAnItemSavesThePositionsAndRunsIt) {
  e2e_terminal t;
  start_kq5adj(t);
  ASSERT_TRUE(bar_on(t, 1));
  t.key_up();  // to the right column's bottom: "10) Show Version & Error "
  t.key_up();
  ASSERT_TRUE(bar_on(t, 9));
  t.key_enter();
  ASSERT_TRUE(t.wait_text("Hit any key"));
  ASSERT_TRUE(t.wait_key_mode());
  // Saved before the procedure ran: ten lines, DOS line ends.
  EXPECT_EQ(t.read_file("menuptr.usp"), "9\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
  EXPECT_EQ(t.find_row("ID DATA = "), 1);
  EXPECT_TRUE(t.cursor_visible());  // procedures start with the cursor shown
  t.type(" ");
  // Back in the menu, the bar where it was chosen.
  ASSERT_TRUE(bar_on(t, 9));
  EXPECT_EQ(t.text(1, 1, 37), "<< KQ5 ADJUST PROGRAM   MAIN MENU  >>");
  EXPECT_FALSE(t.contains("ID DATA"));
  t.key_esc();
  t.key_esc();
  expect_clean_exit(t);
}

TEST(MainMenu, ChoiceRunsWhenThePositionsCannotBeSaved) {
  e2e_terminal t;
  std::filesystem::create_directory(t.path("menuptr.usp"));  // no file can take its place
  start_kq5adj(t);
  ASSERT_TRUE(bar_on(t, 1));
  t.key_up();
  t.key_up();
  ASSERT_TRUE(bar_on(t, 9));
  t.key_enter();
  ASSERT_TRUE(t.wait_text("Hit any key"));
  EXPECT_EQ(t.find_row("ID DATA = "), 1);  // nothing printed about the file
  ASSERT_TRUE(t.wait_key_mode());
  t.type(" ");
  ASSERT_TRUE(bar_on(t, 9));
  t.type("e");
  expect_clean_exit(t);
  EXPECT_TRUE(std::filesystem::is_directory(t.path("menuptr.usp")));
  for (const auto& entry : std::filesystem::directory_iterator(t.dir())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "menuptr.usp" || name == "kq5sim.txt" || name == "vsrintp.dat") << "left behind: " << name;
  }
}

TEST(MainMenu, RemembersThePositionFromTheFile) {
  struct {
    const char* file;
    int item;
  } const cases[] = {
      {"3\r\n", 3},
      {"3\n0\n0\n0\n0\n0\n0\n0\n0\n0\n", 3},
      {"  7 ", 7},
      {"9\r\n1\r\n", 9},
      {"0\r\n", 0},
      {"10\r\n", 1},  // outside the menu: its start position
      {"-1\r\n", 1},
      {"abc\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.file)));
    e2e_terminal t;
    t.write_file("menuptr.usp", c.file);
    start_kq5adj(t);
    EXPECT_TRUE(bar_on(t, c.item));
    t.type("e");
    expect_clean_exit(t);
    EXPECT_EQ(t.read_file("menuptr.usp"), c.file);  // leaving does not save
  }
}

TEST(MainMenu, QAndWRunTheItemChosenLast) {
  for (const char* letter : {"Q", "q", "W", "w"}) {
    SCOPED_TRACE(letter);
    e2e_terminal t;
    t.write_file("menuptr.usp", "9\r\n");
    start_kq5adj(t);
    ASSERT_TRUE(bar_on(t, 9));
    t.key_down();  // the bar moves away, the remembered choice stays
    t.key_down();
    ASSERT_TRUE(bar_on(t, 1));
    t.type(letter);
    ASSERT_TRUE(t.wait_text("Hit any key"));
    ASSERT_TRUE(t.wait_key_mode());
    EXPECT_EQ(t.find_row("ID DATA = "), 1);
    EXPECT_EQ(t.read_file("menuptr.usp").substr(0, 3), "9\r\n");
    t.type("x");
    ASSERT_TRUE(bar_on(t, 9));
    t.type("E");
    expect_clean_exit(t);
  }
}

TEST(MainMenu, LeavingWithEAndEscEsc) {
  for (const char* keys : {"e", "E", "\x1b\x1b"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(keys)));
    e2e_terminal t;
    start_kq5adj(t);
    ASSERT_TRUE(bar_on(t, 1));
    t.key_down();
    ASSERT_TRUE(bar_on(t, 2));
    for (const char* k = keys; *k; ++k) t.send(std::string(1, *k));  // one key press each
    expect_clean_exit(t);
    EXPECT_EQ(t.screen_text(), std::string(24, '\n'));  // cleared on the way out
    EXPECT_FALSE(t.has_file("menuptr.usp"));
  }
}

TEST(MainMenu, OneEscWaitsForTheSecond) {
  e2e_terminal t;
  start_kq5adj(t);
  ASSERT_TRUE(bar_on(t, 1));
  t.key_esc();
  EXPECT_TRUE(t.wait_quiet(200ms));
  EXPECT_TRUE(t.running());
  EXPECT_TRUE(bar_on(t, 1));
  t.key_esc();
  expect_clean_exit(t);
}

TEST(MainMenu, EndOfInputEndsTheProgram) {
  e2e_options o;
  o.stdin_pipe = true;  // a scripted run: keys from a pipe, screen on the terminal
  e2e_terminal t(o);
  start_kq5adj(t);
  ASSERT_TRUE(bar_on(t, 1));
  t.send(std::string("\0P", 2));  // piped keys are the console's bytes: 0 80 is down
  ASSERT_TRUE(bar_on(t, 2));
  t.close_input();
  expect_clean_exit(t);
}

TEST(MainMenu, SignalsEndTheProgramAndRestoreTheTerminal) {
  struct {
    const char* how;
    int sig;
  } const cases[] = {{"SIGTERM", SIGTERM}, {"Ctrl-C", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    e2e_terminal t;
    start_kq5adj(t);
    ASSERT_TRUE(bar_on(t, 1));
    std::string how = c.how;
    if (how == "SIGTERM") t.signal(SIGTERM);
    else if (how == "SIGHUP") t.signal(SIGHUP);
    else t.key_ctrl('c');
    // The program dies of the signal, the screen left as "e" leaves it.
    EXPECT_TRUE(t.wait_exit_signal(c.sig));
    EXPECT_TRUE(t.terminal_restored());
    EXPECT_EQ(t.screen_text(), std::string(24, '\n'));
  }
}

// A hang-up is both the end of input and SIGHUP, and under a shell (which
// passes the hang-up's SIGHUP on to its jobs) the end of input comes
// first: the program dies of SIGHUP all the same.
TEST(MainMenu, HangupEndsTheProgramBySighup) {
  // Under the shell the race is run a few times: the end of input may
  // come just before SIGHUP or well before it.
  for (auto job : {e2e_options::job::none, e2e_options::job::foreground, e2e_options::job::foreground,
                   e2e_options::job::foreground}) {
    SCOPED_TRACE(job == e2e_options::job::none ? "leading the session" : "a shell's job");
    e2e_options o;
    o.job = job;
    e2e_terminal t(o);
    start_kq5adj(t);
    ASSERT_TRUE(bar_on(t, 1));
    t.hangup();
    EXPECT_TRUE(t.wait_exit_signal(SIGHUP));
  }
}

}  // namespace
