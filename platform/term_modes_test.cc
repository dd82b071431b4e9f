// The terminal's modes and the signals that end the program, each case in
// a child process on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "platform/dos_file.h"
#include "platform/sanitizer.h"
#include "platform/term_testkit.h"
#include "testsupport/workdir.h"

namespace {

using namespace term_testkit;

void show_keys_without_core() {
  prctl(PR_SET_DUMPABLE, 0);  // SIGQUIT leaves no core file from the test
  show_keys();
}

TEST(term_modes, a_terminating_signal_while_waiting_restores_the_terminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    child c = start_in_pty(show_keys_without_core);
    ASSERT_TRUE(c.wait_for("ready"));
    kill(c.pid, sig);
    EXPECT_EQ(c.status(), -1) << sig;
    EXPECT_EQ(c.killed_by, sig);  // dies of it, after the terminal is put back
    EXPECT_TRUE(c.modes_as_before()) << sig;
    EXPECT_NE(c.shown.find("\x1b[0m\x1b[2J\x1b[H\x1b[0m\x1b[>5l\x1b[?25h"), std::string::npos) << sig;
  }
}

void signal_then_draw() {
  term_linux_start();
  raise(SIGTERM);
  term_puts("drawn in full\n");
  term_flush();
  term_line_char();
  term_puts("never");
  term_end(0);
}

TEST(term_modes, a_signal_takes_effect_at_the_next_read) {
  child c = start_in_pty(signal_then_draw);
  EXPECT_EQ(c.status(), -1);
  EXPECT_EQ(c.killed_by, SIGTERM);
  EXPECT_NE(c.shown.find("drawn in full"), std::string::npos) << c.shown;
  EXPECT_EQ(c.shown.find("never"), std::string::npos);
}

int crash_signal = 0;

// Crashes while single keys are read (the terminal in key mode).
void crash_in_key_mode() {
  prctl(PR_SET_DUMPABLE, 0);  // no core file from the test
  term_linux_start();
  term_puts("\x1b[>5h\x1b[?25lready\n");  // the text cursor hidden, as in a menu
  term_key();
  switch (crash_signal) {
    case SIGSEGV: *static_cast<volatile int*>(nullptr) = 1; break;
    case SIGFPE: {
      volatile int seven = 7, zero = 0;
      crash_signal = seven / zero;
      break;
    }
    case SIGILL: __builtin_trap();
    case SIGABRT: std::abort();
    default: raise(crash_signal);
  }
  term_puts("never");
  term_end(0);
}

TEST(term_modes, a_crash_leaves_the_terminal_as_it_was_found) {
  if (SANITIZER_WATCHES) GTEST_SKIP() << "the sanitizer keeps its own handlers for crashes";
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS}) {
    crash_signal = sig;
    child c = start_in_pty(crash_in_key_mode);
    ASSERT_TRUE(c.wait_for("ready"));
    c.type("k");
    EXPECT_EQ(c.status(), -1) << sig;
    EXPECT_EQ(c.killed_by, sig);
    EXPECT_TRUE(c.modes_as_before()) << sig;
    EXPECT_NE(c.shown.find("\x1b[0m\x1b[>5l\x1b[?25h"), std::string::npos) << sig;  // the cursor shown again
    EXPECT_EQ(c.shown.find("never"), std::string::npos);
  }
}

// Saves a file larger than the file size limit allows.
void save_beyond_the_size_limit() {
  term_linux_start();
  rlimit limit{2048, 2048};
  setrlimit(RLIMIT_FSIZE, &limit);
  dos_out out;
  if (!dos_create(&out, "image.usp")) term_end(3);
  for (int i = 0; i < 512; i++) std::fprintf(out.fp, " %4x", i);
  bool ok = dos_commit(&out);
  term_printf("commit %s\n", ok ? "succeeded" : "failed");
  term_end(0);
}

TEST(term_modes, a_write_beyond_the_file_size_limit_fails_and_leaves_the_old_file) {
  temp_workdir wd;
  write_file("image.usp", "older image");
  child c = start_in_pipes(save_beyond_the_size_limit);
  EXPECT_EQ(c.status(), 0) << "died of signal " << c.killed_by;
  EXPECT_NE(c.shown.find("commit failed"), std::string::npos) << c.shown;
  EXPECT_EQ(read_file("image.usp"), "older image");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) entries += e.path().filename() != "image.usp";
  EXPECT_EQ(entries, 0);  // no temporary left behind
}

}  // namespace
