// The Linux terminal layer driven through a real pseudo-terminal (and a
// pipe), each case in a child process that starts the layer as a program
// does.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/term_keys.h"
#include "platform/term_testkit.h"

namespace {

using namespace term_testkit;

TEST(term_linux, keys_arrive_as_the_dos_console_gave_them) {
  child c = start_in_pty(show_keys);
  ASSERT_TRUE(c.wait_for("ready"));
  c.type("\x1b[A\x1bOB\x7f\r" "a\x1b[3~\n");  // a line feed is a Return
  auto split_start = std::chrono::steady_clock::now();
  c.type("\x1b");
  usleep(10000);  // a sequence split across reads
  c.type("[D");
  // On a loaded machine this process may be held up between the two
  // halves for longer than a sequence may take; the terminal then rightly
  // takes the ESC as a key of its own, and the split is not judged.
  bool split_in_time = std::chrono::steady_clock::now() - split_start <
                       std::chrono::milliseconds(KEY_SEQ_TIMEOUT_MS - 10);
  c.type("\x1b");  // a lone ESC comes out on its own, without a further key
  ASSERT_TRUE(c.wait_for("[27]")) << c.shown;
  c.type("\x1b\x1b");
  ASSERT_TRUE(c.wait_for("[27][27][27]")) << c.shown;
  c.type("z");
  ASSERT_TRUE(c.wait_for("(raw)")) << c.shown;
  EXPECT_NE(c.shown.find("[0][72][0][80][8][13][97][0][83][13]"), std::string::npos) << c.shown;
  if (split_in_time) {
    EXPECT_NE(c.shown.find("[0][72][0][80][8][13][97][0][83][13][0][75][27][27][27][122]"), std::string::npos) << c.shown;
  }
  EXPECT_NE(c.shown.find("ready\r\n"), std::string::npos);  // output processing stays on
  c.type("\x03");  // Ctrl-C
  EXPECT_EQ(c.status(), -1);
  EXPECT_EQ(c.killed_by, SIGINT);
  EXPECT_TRUE(c.modes_as_before());
  EXPECT_EQ(c.shown.find("never"), std::string::npos);
  EXPECT_NE(c.shown.find("\x1b[0m\x1b[>5l\x1b[?25h"), std::string::npos);  // attributes reset, cursor shown
}

// Polls for keys the way an input-frequency screen does.
void poll_keys() {
  term_linux_start();
  term_puts(term_key_ready() ? "(busy)" : "(idle)");
  term_puts("ready\n");
  for (;;) {
    while (!term_key_ready()) usleep(1000);
    int c = term_key();
    term_printf("[%d]", c);
    if (c == 'z') term_end(0);
  }
}

TEST(term_linux, key_ready_never_waits_and_sees_every_key) {
  child c = start_in_pty(poll_keys);
  ASSERT_TRUE(c.wait_for("ready"));
  EXPECT_NE(c.shown.find("(idle)"), std::string::npos);
  c.type("\x1b\x1b");
  ASSERT_TRUE(c.wait_for("[27][27]")) << c.shown;
  c.type("\x1b[Bz");
  EXPECT_EQ(c.status(), 0);
  EXPECT_NE(c.shown.find("[27][27][0][80][122]"), std::string::npos) << c.shown;
  EXPECT_TRUE(c.modes_as_before());
}

// A key, then a typed line, then a key, then a line typed later.
void key_line_key() {
  term_linux_start();
  term_puts("ready\n");
  int c = term_key();
  term_printf("<key %d>", c);
  term_flush();
  // Busy drawing while the operator types on: the bytes arrive while the
  // terminal is still in single-key mode.
  pollfd pf{0, POLLIN, 0};
  poll(&pf, 1, 3000);
  usleep(50000);
  std::string line;
  while ((c = term_line_char()) != TERM_EOF && c != '\n') line += static_cast<char>(c);
  term_printf("<line %s>", line.c_str());
  c = term_key();
  term_printf("<key %d>", c);
  line.clear();
  term_puts("prompt:");
  while ((c = term_line_char()) != TERM_EOF && c != '\n') line += static_cast<char>(c);
  term_printf("<line %s>", line.c_str());
  c = term_line_char();  // Ctrl-D on an empty line: the end of input
  term_printf("<%d>", c);
  term_line_char();  // a read after the end ends the program
  term_puts("never");
  term_end(5);
}

TEST(term_linux, typed_ahead_bytes_keep_their_order_across_key_and_line_reads) {
  child c = start_in_pty(key_line_key);
  ASSERT_TRUE(c.wait_for("ready"));
  c.type("a");
  ASSERT_TRUE(c.wait_for("<key 97>")) << c.shown;
  c.type("b\x7f" "c\rd");  // typed ahead before the line read, edited all the same
  ASSERT_TRUE(c.wait_for("<key 100>")) << c.shown;
  EXPECT_NE(c.shown.find("<line c>"), std::string::npos) << c.shown;
  ASSERT_TRUE(c.wait_for("prompt:"));
  c.type("xy\x7fz\r");
  ASSERT_TRUE(c.wait_for("<line xz>")) << c.shown;
  EXPECT_NE(c.shown.find("prompt:xy\b \bz\r\n"), std::string::npos) << c.shown;  // echoed as edited
  c.type("\x04");
  ASSERT_TRUE(c.wait_for("<-1>")) << c.shown;
  EXPECT_EQ(c.status(), 0);
  EXPECT_TRUE(c.modes_as_before());
  EXPECT_EQ(c.shown.find("never"), std::string::npos);
}

// Reads typed answers and shows each one, until the end of input.
void read_answers() {
  term_linux_start();
  term_puts("ready\n");
  for (;;) {
    term_puts("prompt:");
    std::string line;
    int c;
    while ((c = term_line_char()) != TERM_EOF && c != '\n') line += static_cast<char>(c);
    if (c == TERM_EOF) term_end(0);
    term_printf("<line %s>\n", line.c_str());
  }
}

TEST(term_linux, typed_answers_keep_only_what_is_typed_as_text) {
  const struct {
    const char* typed;
    const char* line;
    const char* echo;
  } cases[] = {
      {"\x1b[DA.usp\r", "A.usp", "A.usp"},            // a cursor key
      {"ab\x1bOPc\x1b[3~\x1b[1;5A\r", "abc", "abc"},  // F1, Delete, Ctrl-Up
      {"abc\x15" "de\r", "de", "abc\b \b\b \b\b \bde"},  // Ctrl-U
      {"one two\x17six\r", "one six", "one two\b \b\b \b\b \bsix"},  // Ctrl-W
      {"ab\x08" "c\r", "ac", "ab\b \bc"},             // Ctrl-H
      {"a\x01" "b\x1b\x1b" "d\n", "abd", "abd"},       // controls and ESC dropped; a line feed ends it
      {"1\ta5\r", "1\ta5", "1 a5"},                   // a TAB is kept, shown as a blank
      {"x ab\t\x17" "d\r", "x d", "x ab \b \b\b \b\b \bd"},  // and erased as a blank
  };
  child c = start_in_pty(read_answers);
  ASSERT_TRUE(c.wait_for("ready"));
  for (const auto& k : cases) {
    std::size_t from = c.shown.size();
    c.type(k.typed);
    // Echoed right after the prompt, as it was edited.
    std::string shown = "prompt:" + std::string(k.echo) + "\r\n<line " + k.line + ">";
    ASSERT_TRUE(c.wait_for(shown)) << testing::PrintToString(std::string(k.typed)) << "\n" << c.shown.substr(from);
  }
  c.type("\x04");  // Ctrl-D on an empty answer: the end of input
  EXPECT_EQ(c.status(), 0);
  EXPECT_TRUE(c.modes_as_before());
}

// Ends the program after one key while the operator types on.
void one_key_then_end() {
  term_linux_start();
  term_puts("ready\n");
  term_key();
  term_puts("busy\n");
  term_flush();
  usleep(300000);
  term_end(0);
}

TEST(term_linux, keys_typed_after_the_last_read_are_left_to_the_shell) {
  child c = start_in_pty(one_key_then_end);
  ASSERT_TRUE(c.wait_for("ready"));
  c.type("e");
  ASSERT_TRUE(c.wait_for("busy"));
  c.type("ls\r");
  EXPECT_EQ(c.status(), 0);
  EXPECT_TRUE(c.modes_as_before());
  // What the shell reads next from the terminal (the Return as it came in
  // while single keys were read).
  fcntl(c.slave, F_SETFL, fcntl(c.slave, F_GETFL) | O_NONBLOCK);
  char buf[16];
  ssize_t n = ::read(c.slave, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "ls\r");
}

void show_codepage_bytes() {
  term_linux_start();
  term_puts("<\xa5|\x81");
  term_flush();  // the pair split across two writes
  term_puts("\x40|\x81x>");
  term_end(0);
}

TEST(term_linux, japanese_bytes_show_as_utf8_only_on_a_utf8_terminal) {
  child u = start_in_pty(show_codepage_bytes, "C.UTF-8");
  EXPECT_EQ(u.status(), 0);
  EXPECT_NE(u.shown.find("<\xef\xbd\xa5|\xe3\x80\x80|\x81x>"), std::string::npos) << u.shown;
  child c = start_in_pty(show_codepage_bytes, "C");
  EXPECT_EQ(c.status(), 0);
  EXPECT_NE(c.shown.find("<\xa5|\x81\x40|\x81x>"), std::string::npos) << c.shown;
}

void small_screen() {
  winsize ws{20, 60, 0, 0};
  ioctl(0, TIOCSWINSZ, &ws);
  dup2(1, 2);
  term_linux_start();
  term_puts("going on");
  term_end(0);
}

TEST(term_linux, a_small_terminal_gets_a_notice_and_the_program_goes_on) {
  child c = start_in_pty(small_screen);
  EXPECT_EQ(c.status(), 0);
  EXPECT_NE(c.shown.find("60 x 20; the screens need 80 x 25.\r\n"), std::string::npos) << c.shown;
  EXPECT_NE(c.shown.find("going on"), std::string::npos);
  // Ctrl-C in the notice's wait ends the program then and there.
  child d = start_in_pty(small_screen);
  ASSERT_TRUE(d.wait_for("need 80 x 25"));
  d.type("\x03");
  EXPECT_EQ(d.status(), -1);
  EXPECT_EQ(d.killed_by, SIGINT);
  EXPECT_EQ(d.shown.find("going on"), std::string::npos);
}

TEST(term_linux, piped_input_is_read_as_plain_bytes) {
  child c = start_in_pipes(show_keys);
  ASSERT_TRUE(c.wait_for("ready"));
  c.type(std::string("\x1b[A\x7f\0\r", 6));
  ASSERT_TRUE(c.wait_for("[13]")) << c.shown;
  EXPECT_NE(c.shown.find("ready\n[27][91][65][127][0][13]"), std::string::npos) << c.shown;
  close(c.in);  // the end of input
  EXPECT_EQ(c.status(), 0);
  EXPECT_NE(c.shown.find("[-1](not raw)"), std::string::npos) << c.shown;
  EXPECT_EQ(c.shown.find("\x1b["), std::string::npos);  // nothing added on a pipe
}

// A program that prints a line while it works, long after it started and
// before it first reads the keyboard (as a start-up notice does).
void notice_then_keys() {
  term_linux_start();
  usleep(1000 * (TERM_FLUSH_INTERVAL_MS + 20));
  term_puts("notice\n");
  usleep(1000 * (TERM_FLUSH_INTERVAL_MS + 20));
  term_puts("ready\n");
  for (;;) {
    int c = term_key();
    term_printf("[%d]", c);
    if (c == 'z' || c == TERM_EOF) break;
  }
  term_end(0);
}

TEST(term_linux, keys_typed_while_the_program_works_are_not_echoed) {
  // What the program shows between reads reaches the screen at once; by
  // then the keyboard gives single keys without echo, so keys typed while
  // the notice stands are kept for the program, as on the station.
  child c = start_in_pty(notice_then_keys);
  ASSERT_TRUE(c.wait_for("notice")) << c.shown;
  c.type("ab");
  ASSERT_TRUE(c.wait_for("ready")) << c.shown;
  c.type("z");
  ASSERT_TRUE(c.wait_for("[122]")) << c.shown;
  EXPECT_NE(c.shown.find("notice\r\nready\r\n[97][98][122]"), std::string::npos) << c.shown;
  EXPECT_EQ(c.status(), 0);
  EXPECT_TRUE(c.modes_as_before());
}

}  // namespace
