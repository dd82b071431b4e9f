// Both programs behaving as full-screen terminal programs: the screen put
// right again on request, after a stop and after a change of size; the
// terminal left clean by a signal; the text cursor shown at typed answers,
// cursor keys kept out of them, a Return typed ahead kept; the menu bar
// whole over labels with TABs.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

// p4nadj's service menu: 16 items, eight a column.
int service_row(int i) { return 3 + i % 8; }
int service_col(int i) { return i < 8 ? 1 : 41; }
const int READ_ITEM = 11;  // "12) Read  EEPROM data\t\t "
const int WRITE_ITEM = 12;  // "13) Write EEPROM data\t\t "

void start_service_on(e2e_terminal& t, int i) {
  t.write_file("menuptr.usp", std::to_string(i) + "\r\n");
  e2e_p4n_timings(t);
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim", "--service"}));
  ASSERT_TRUE(t.wait_reverse(service_row(i), service_col(i), 21));
  ASSERT_TRUE(t.wait_key_mode());
}

// kq5adj's main menu on the simulator with the bar on item i (0-based, five
// a column), reading keys.
void start_kq5adj_on(e2e_terminal& t, int i) {
  t.write_file("menuptr.usp", std::to_string(i) + "\r\n");
  e2e_kq5_timings(t);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim"}));
  ASSERT_TRUE(t.wait_reverse(3 + i % 5, i < 5 ? 1 : 41, 25));
  ASSERT_TRUE(t.wait_key_mode());
}

// Leaves from a main menu with "e".
void leave(e2e_terminal& t) {
  ASSERT_TRUE(t.wait_key_mode());
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());
}

// What the operator sees: the 80 x 25 characters with their attributes,
// the cursor's place and whether it is shown.
struct seen_screen {
  std::vector<std::string> cells;
  int cursor_row, cursor_col;
  bool cursor_visible;
  bool operator==(const seen_screen&) const = default;
};

seen_screen seen(const e2e_terminal& t) {
  seen_screen s{{}, t.cursor_row(), t.cursor_col(), t.cursor_visible()};
  for (int r = 1; r <= 25; r++)
    for (int c = 1; c <= 80; c++) {
      e2e_cell k = t.cell(r, c);
      s.cells.push_back(k.text + (k.reverse ? "r" : "") + (k.underline ? "u" : "") + (k.blink ? "b" : "") +
                        (k.bold ? "B" : ""));
    }
  return s;
}

// What a shell prints when the program is stopped: a line, a prompt, the
// cursor shown, reverse video left on.
const char SHELL_NOISE[] = "\x1b[12;20H\r\n[1]+  Stopped                 kq5adj\r\n$ \x1b[7mfg\x1b[?25h\r\n";

TEST(FullScreen, RedrawnAsItWas) {
  for (const char* how : {"Ctrl-L", "Ctrl-Z", "SIGSTOP and SIGCONT", "new size"}) {
    SCOPED_TRACE(how);
    e2e_terminal t;
    start_kq5adj_on(t, 2);
    t.key_down();
    ASSERT_TRUE(t.wait_reverse(6, 1, 25));
    ASSERT_TRUE(t.wait_quiet(50ms));
    const seen_screen before = seen(t);
    std::string w = how;
    if (w == "SIGSTOP and SIGCONT") {
      t.signal(SIGSTOP);
      ASSERT_TRUE(t.wait_for([&] { return t.stopped(); }, "the program stopped"));
    }
    t.scribble(SHELL_NOISE);
    ASSERT_TRUE(t.wait_text("Stopped"));
    if (w == "Ctrl-L") t.key_ctrl('l');
    if (w == "Ctrl-Z") t.key_ctrl('z');  // a stop the kernel lets pass here: no shell takes the job
    if (w == "SIGSTOP and SIGCONT") t.signal(SIGCONT);
    if (w == "new size") t.resize(30, 100);
    ASSERT_TRUE(t.wait_for([&] { return seen(t) == before; }, "the screen as it was"));
    if (w == "new size") {
      for (int r = 26; r <= 30; r++) EXPECT_EQ(t.row_text(r), "") << r;
      for (int r = 1; r <= 25; r++) EXPECT_EQ(t.text(r, 81, 20), std::string(20, ' ')) << r;
    }
    // The menu goes on as before.
    t.key_down();
    ASSERT_TRUE(t.wait_reverse(7, 1, 25));
    leave(t);
  }
}

// Whether the simulated monitor's state file is free (no program holds
// its lock).
bool state_file_free(const e2e_terminal& t) {
  int fd = open(t.path("kq5sim.txt").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// A job-control shell's `kill %1` of a stopped job sends SIGTERM, then
// SIGCONT. The program, continued in the background, ends by SIGTERM
// there and then and gives up the simulated monitor's state file; it
// sets no terminal modes and paints nothing first, which would stop it
// again (SIGTTOU) until brought back. The same for a program started in
// the background, which stopped as it went to take the keyboard for its
// first menu.
TEST(FullScreen, AStoppedJobEndsWhenKilled) {
  for (auto job : {e2e_options::job::foreground, e2e_options::job::background}) {
    const bool by_ctrl_z = job == e2e_options::job::foreground;
    SCOPED_TRACE(by_ctrl_z ? "stopped by Ctrl-Z" : "started in the background");
    e2e_options o;
    o.job = job;
    e2e_terminal t(o);
    t.write_file("menuptr.usp", "2\r\n");
    e2e_kq5_timings(t);
    ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim"}));
    if (by_ctrl_z) {
      ASSERT_TRUE(t.wait_reverse(5, 1, 25));
      ASSERT_TRUE(t.wait_key_mode());
      t.key_ctrl('z');
    }
    ASSERT_TRUE(t.wait_for([&] { return t.stopped() && t.job_in_background(); }, "the job stopped, the shell at the terminal"));
    EXPECT_FALSE(state_file_free(t));
    t.signal(SIGTERM);
    t.signal(SIGCONT);
    EXPECT_TRUE(t.wait_exit_signal(SIGTERM));
    EXPECT_TRUE(t.terminal_restored());
    EXPECT_TRUE(state_file_free(t));
  }
}

// `bg` after Ctrl-Z: the program goes on in the background without
// taking the terminal, and stops again when it needs the keyboard; `fg`
// then gives it the screen and keyboard as they were.
TEST(FullScreen, AJobContinuedInTheBackgroundWaitsForTheForeground) {
  e2e_options o;
  o.job = e2e_options::job::foreground;
  e2e_terminal t(o);
  start_kq5adj_on(t, 2);
  ASSERT_TRUE(t.wait_quiet(50ms));
  const seen_screen before = seen(t);
  t.key_ctrl('z');
  ASSERT_TRUE(t.wait_for([&] { return t.stopped() && t.job_in_background(); }, "the job stopped, the shell at the terminal"));
  t.scribble(SHELL_NOISE);
  ASSERT_TRUE(t.wait_text("Stopped"));
  const std::size_t shown = t.output().size();
  t.signal(SIGCONT);  // bg: SIGCONT makes it runnable before kill returns
  ASSERT_TRUE(t.wait_for([&] { return t.stopped(); }, "the job stopped again"));
  t.pump();
  EXPECT_EQ(t.output().size(), shown) << "drawn in the background";
  t.job_fg();
  ASSERT_TRUE(t.wait_for([&] { return seen(t) == before; }, "the screen as it was"));
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(6, 1, 25));
  leave(t);
}

TEST(FullScreen, EndOfInputClearsTheScreen) {
  e2e_options o;
  o.stdin_pipe = true;
  e2e_terminal t(o);
  start_kq5adj_on(t, 0);
  t.close_input();
  EXPECT_TRUE(t.wait_exit_status(0));
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_EQ(t.screen_text(), std::string(24, '\n'));
}

TEST(FullScreen, CursorShownAtTheListQuestionAfterDacChange) {
  const std::string question = "What data, do you want to change ( 1 - 3  ,  e:exit ) ? -> ";
  e2e_terminal t;
  start_service_on(t, 15);
  t.key_enter();
  ASSERT_TRUE(t.wait_text(question));
  ASSERT_TRUE(t.wait_line_mode());
  t.type("2\r");
  ASSERT_TRUE(t.wait_text("DAC CHANGE MENU"));
  ASSERT_TRUE(t.wait_key_mode());
  EXPECT_FALSE(t.cursor_visible());  // hidden in the menu
  t.type("e");
  ASSERT_TRUE(t.wait_text(question));
  EXPECT_TRUE(t.wait_for([&] { return t.cursor_visible(); }, "the text cursor shown at the question"));
  EXPECT_EQ(t.cursor_row(), t.find_row(question));
  EXPECT_EQ(t.cursor_col(), static_cast<int>(question.size()) + 1);
  t.type("e\r");
  ASSERT_TRUE(t.wait_reverse(service_row(15), 41, 21));
  leave(t);
}

TEST(FullScreen, CursorKeysAtAFileNameAreDropped) {
  e2e_terminal t;
  start_kq5adj_on(t, 6);  // " 7) Save data to FILE    "
  t.key_enter();
  ASSERT_TRUE(t.wait_text("EEPROM -> FILE NAME"));
  ASSERT_TRUE(t.wait_line_mode());
  // Left, Home and F1 go nowhere; Backspace and Ctrl-U still edit.
  t.key_left();
  t.type("junk\x15");
  t.send("\x1b[H");
  t.type("A");
  t.send("\x1bOP");
  t.key_backspace();
  t.type("B.usp");
  ASSERT_TRUE(t.wait_for([&] { return t.row_text(t.cursor_row()).find("B.usp") != std::string::npos; },
                         "the answer echoed"));
  int row = t.cursor_row();
  EXPECT_EQ(t.row_text(row).substr(t.row_text(row).size() - 5), "B.usp");
  EXPECT_EQ(t.row_text(row).find("junk"), std::string::npos);
  EXPECT_EQ(t.row_text(row).find('^'), std::string::npos);
  t.key_enter();
  ASSERT_TRUE(t.wait_text("MAIN MENU", 30s));
  EXPECT_TRUE(t.has_file("B.usp"));
  EXPECT_FALSE(t.contains("FILE OPEN ERROR"));
  leave(t);
}

TEST(FullScreen, ReturnTypedAheadIsAReturn) {
  // Two Returns at once at the video level's first message: the first
  // acknowledges it, the second ends the adjustment that follows.
  e2e_terminal t;
  start_kq5adj_on(t, 7);  // " 8) Special ADJUST "
  t.key_enter();
  ASSERT_TRUE(t.wait_text("Which data do you wanna change ( 1 - 9  ,  e:exit ) ? -> "));
  ASSERT_TRUE(t.wait_line_mode());
  t.type("1\r");
  ASSERT_TRUE(t.wait_text("then hit return key !"));
  ASSERT_TRUE(t.wait_line_mode());
  t.type("\r\r");
  ASSERT_TRUE(t.wait_text("Which data do you wanna change ( 1 - 9  ,  e:exit ) ? -> "));
  EXPECT_FALSE(t.contains("HIT RETURN KEY"));
  ASSERT_TRUE(t.wait_line_mode());
  t.type("e\r");
  ASSERT_TRUE(t.wait_text("MAIN MENU"));
  leave(t);
}

TEST(FullScreen, BarCoversLabelsWithTabs) {
  e2e_terminal t;
  start_service_on(t, READ_ITEM);
  // "12) Read  EEPROM data" and two TABs, which end with the label's 25
  // columns: the bar runs from column 41 to 65, no further.
  const int row = service_row(READ_ITEM);
  ASSERT_TRUE(t.wait_reverse(row, 41, 25));
  EXPECT_EQ(t.text(row, 41, 25), "12) Read  EEPROM data" + std::string(4, ' '));
  EXPECT_FALSE(t.cell(row, 66).reverse);
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(service_row(WRITE_ITEM), 41, 25));
  EXPECT_TRUE(t.is_plain(row, 41, 40));  // the bar taken away whole
  leave(t);
}

}  // namespace
