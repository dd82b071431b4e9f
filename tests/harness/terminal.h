// A terminal for end-to-end tests: runs a program binary in a pseudo-
// terminal (80 x 25 unless told otherwise), types keys into it the way a
// real terminal sends them, and reads its output through a terminal
// emulator (libvterm), so a test looks at the screen as an operator sees
// it: text, attributes per cell, cursor position and visibility.
//
// Rows and columns are 1-based, row first, as in the terminal's own
// cursor-position sequence ESC [ row ; col H.
//
//   e2e_terminal t;                       // temp working directory made
//   t.write_file("menuptr.usp", "3\r\n");
//   ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim"}));
//   ASSERT_TRUE(t.wait_reverse(6, 1, 25));  // the bar on item 3
//   ASSERT_TRUE(t.wait_key_mode());          // the program reads keys
//   t.key_down();
//   EXPECT_TRUE(t.wait_reverse(7, 1, 25));
//   t.type("e");
//   EXPECT_TRUE(t.wait_exit_status(0));
//   EXPECT_TRUE(t.terminal_restored());
//
// Every wait is bounded and polls the pseudo-terminal; a wait that times
// out fails with a dump of the screen. The checks return
// ::testing::AssertionResult, so EXPECT_TRUE / ASSERT_TRUE print why.
// The simulated monitor's files are in sim_files.h.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

using namespace std::chrono_literals;

// What is shown in one cell of the screen.
struct e2e_cell {
  std::string text;  // the character as UTF-8; " " for an erased cell
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool plain() const { return !bold && !underline && !blink && !reverse; }
};

// A run of neighbouring cells on one row that share a property.
struct e2e_span {
  int row, col, len;
  std::string text;
};

// How the program ended.
struct e2e_exit {
  bool ended = false;   // false: still running when the wait gave up
  bool signalled = false;
  int status = -1;      // exit status, or the signal number when signalled
  std::string describe() const;
};

struct e2e_options {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm";
  std::string lang = "C.UTF-8";
  // Standard input from a pipe instead of the terminal (output still goes
  // to the terminal), as in a scripted run; close_input() then ends it.
  bool stdin_pipe = false;
  // Extra environment entries "NAME=value" for the program. Unless they
  // set ADJ_SIM_PAUSES, the program gets ADJ_SIM_PAUSES=virtual: under
  // --sim its pauses take no time, as every test wants but those of the
  // pauses themselves ("ADJ_SIM_PAUSES=real").
  std::vector<std::string> env;
  // The file-size limit (RLIMIT_FSIZE) the program runs under, in bytes;
  // -1: the test's own.
  long long file_size_limit = -1;
  // Run the program as a job of a job-control shell (a stand-in that
  // leads the terminal's session): in a process group of its own, started
  // in the foreground or in the background. Whenever the program stops,
  // the shell takes the terminal back, as a shell does; job_fg() gives it
  // to the program again. A hang-up reaches the shell, which passes SIGHUP
  // on to the program. Without it (none) the program leads the session.
  enum class job { none, foreground, background } job = job::none;
};

class e2e_terminal {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds default_timeout = 10000ms;

  explicit e2e_terminal(e2e_options options = {});
  ~e2e_terminal();
  e2e_terminal(const e2e_terminal&) = delete;
  e2e_terminal& operator=(const e2e_terminal&) = delete;

  // --- The working directory (a fresh temporary one, removed at the end).
  const std::string& dir() const { return dir_; }
  std::string path(std::string_view name) const;
  void write_file(std::string_view name, std::string_view bytes) const;
  bool has_file(std::string_view name) const;
  std::string read_file(std::string_view name) const;  // "" when absent

  // --- The program. Starts it with its working directory set to dir().
  ::testing::AssertionResult start(const std::string& program,
                                   const std::vector<std::string>& args = {});
  pid_t pid() const { return pid_; }
  bool running();

  // --- Typing. Each call is one write to the terminal, as one key press.
  void send(std::string_view bytes);
  void type(std::string_view text) { send(text); }
  // Cursor keys as the terminal sends them in its current cursor-key mode
  // (ESC [ A normally, ESC O A once the program has asked for application
  // cursor keys).
  void key_up();
  void key_down();
  void key_left();
  void key_right();
  void key_esc() { send("\x1b"); }
  void key_enter() { send("\r"); }
  void key_backspace() { send("\x7f"); }
  // Ctrl and a letter, e.g. ctrl('c') sends 0x03.
  void key_ctrl(char letter);

  // --- The screen, as it is now (call pump() or a wait first).
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Exactly len columns from (row, col), blanks kept.
  std::string text(int row, int col, int len) const;
  // A whole row, trailing blanks removed.
  std::string row_text(int row) const;
  // Every row joined with '\n', trailing blanks removed.
  std::string screen_text() const;
  bool contains(std::string_view needle) const;
  // 1-based row of the first row containing needle, 0 when none.
  int find_row(std::string_view needle) const;
  e2e_cell cell(int row, int col) const;
  // Rows pushed off the top by scrolling, oldest first, trailing blanks
  // removed.
  const std::vector<std::string>& scrollback() const { return scrollback_; }
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }
  // True when text printed now would have no attributes (SGR all off).
  bool pen_plain() const;
  // How many times the program rang the bell (BEL).
  int bells() const { return bells_; }
  // Everything the program wrote, as raw bytes.
  const std::string& output() const { return output_; }
  // The screen, row numbers, cursor and attribute marks, for messages.
  std::string dump() const;

  // Every run of cells for which pred holds, top to bottom, left to
  // right; reverse_spans() finds menu bars and values being edited.
  std::vector<e2e_span> spans(const std::function<bool(const e2e_cell&)>& pred) const;
  std::vector<e2e_span> reverse_spans() const;
  std::vector<e2e_span> underline_spans() const;

  // Checks of a span of columns col .. col + len - 1 on one row.
  ::testing::AssertionResult is_reverse(int row, int col, int len) const;
  ::testing::AssertionResult is_underline(int row, int col, int len) const;
  ::testing::AssertionResult is_plain(int row, int col, int len) const;
  ::testing::AssertionResult span_is(int row, int col, int len,
                                     const std::function<bool(const e2e_cell&)>& pred,
                                     const char* what) const;

  // --- Waiting. Reads the program's output until the condition holds or
  // the time is up, and fails with the screen dump if it never holds (or
  // the program ended first).
  ::testing::AssertionResult wait_for(const std::function<bool()>& pred,
                                      std::string_view what,
                                      std::chrono::milliseconds timeout = default_timeout);
  ::testing::AssertionResult wait_text(std::string_view needle,
                                       std::chrono::milliseconds timeout = default_timeout);
  // The row shows text at col (exact columns).
  ::testing::AssertionResult wait_text_at(int row, int col, std::string_view text,
                                          std::chrono::milliseconds timeout = default_timeout);
  ::testing::AssertionResult wait_reverse(int row, int col, int len,
                                          std::chrono::milliseconds timeout = default_timeout);
  // Waits until the program has written nothing for quiet; for checking
  // that something did not happen. Fails if output never stops.
  ::testing::AssertionResult wait_quiet(std::chrono::milliseconds quiet = 150ms,
                                        std::chrono::milliseconds timeout = default_timeout);
  // The program has set the terminal for what it reads next: single keys
  // (no line editing, no echo), for key reads and typed answers alike.
  // Keys typed before the switch are handled by the terminal's previous
  // modes (echoed, Return turned into a line feed), so a test that types
  // at once, faster than any operator, waits for the mode first.
  // wait_line_mode waits for a typed answer: single keys, the text cursor
  // shown (the program edits and echoes the answer itself) and the
  // program waiting for input. With stdin_pipe these succeed at once.
  ::testing::AssertionResult wait_key_mode(std::chrono::milliseconds timeout = default_timeout);
  ::testing::AssertionResult wait_line_mode(std::chrono::milliseconds timeout = default_timeout);
  // The program's main thread is waiting for its input (in poll), as far
  // as /proc tells; true where /proc cannot tell.
  bool waiting_for_input() const;
  // The program has taken everything typed so far, done all it does with
  // it and waits for the next key or line without a time-out, and all it
  // wrote until then has been read: the moment to look at the screen and
  // the files or to type the next key. Told from /proc (the main thread
  // blocked again in its wait for input since the last key typed) and a
  // mark sent through the terminal behind the program's output; where
  // /proc cannot tell, the program writing nothing for 150 ms counts.
  ::testing::AssertionResult wait_idle(std::chrono::milliseconds timeout = default_timeout);
  // Reads whatever output is there, waiting at most wait for the first.
  void pump(std::chrono::milliseconds wait = 0ms);

  // --- Other things that happen to the terminal.
  // Another program writes to the terminal (as a shell reports a stopped
  // job), over what the program drew.
  void scribble(std::string_view bytes);
  // The terminal changes its size (the window is resized): the emulator
  // takes the new size and the program gets SIGWINCH.
  void resize(int rows, int cols);
  // The program is stopped (by SIGSTOP or its own SIGTSTP), as /proc tells.
  bool stopped() const;
  // With a job shell: the shell has the terminal (the program's process
  // group is not the foreground one), and `fg` (the terminal given to the
  // program, which is then continued).
  bool job_in_background() const;
  void job_fg();

  // --- Ending.
  void signal(int sig);
  // End of input: with stdin_pipe, closes the pipe; on the terminal,
  // types the terminal's end-of-file character (Ctrl-D as the program's
  // terminal settings name it).
  void close_input();
  // Hangs the terminal up: closes the controlling side, as when the
  // terminal window is closed. The screen keeps what was shown before.
  void hangup();
  // Waits for the end of the program; ended is false if it went on
  // running past the timeout.
  e2e_exit wait_exit(std::chrono::milliseconds timeout = default_timeout);
  ::testing::AssertionResult wait_exit_status(int status,
                                              std::chrono::milliseconds timeout = default_timeout);
  // The program died of the signal sig.
  ::testing::AssertionResult wait_exit_signal(int sig, std::chrono::milliseconds timeout = default_timeout);
  // After the end: the terminal's modes are those it had before the start
  // (the termios flags and control characters), the cursor is shown and
  // the attributes are off.
  ::testing::AssertionResult terminal_restored() const;
  // The terminal's modes as the program has them set now.
  termios modes() const;

 private:
  friend struct e2e_callbacks;
  bool read_some(int timeout_ms);
  void feed(const char* data, size_t n);
  void take_in(std::string_view data);
  // The main thread blocked in its wait for input with no time-out: 1,
  // 0 not, -1 cannot be told.
  int blocked_for_input() const;
  long voluntary_switches() const;
  ::testing::AssertionResult read_to_mark(std::chrono::milliseconds timeout);
  void reap(int options);
  void send_vterm_key(int key);
  ::testing::AssertionResult fail_with_dump(const std::string& message) const;
  std::string cell_text(int row, int col) const;

  e2e_options options_;
  int rows_, cols_;
  std::string dir_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  int master_ = -1;
  int slave_ = -1;     // kept open: the terminal stays, its modes readable
  int pipe_in_ = -1;   // write end of the stdin pipe (stdin_pipe)
  int pidfd_ = -1;
  pid_t pid_ = -1;
  pid_t waited_ = -1;  // the program, or the job shell that runs it
  bool reaped_ = false;
  int wait_status_ = 0;
  termios before_{};
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::string output_;
  std::vector<std::string> scrollback_;
  long switches_at_input_ = -1;  // the main thread's voluntary switches when last typed to
  long marks_sent_ = 0;
  long marks_seen_ = 0;
  std::string held_;  // the output's last bytes while they may begin a mark
};
