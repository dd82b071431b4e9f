// The terminal's modes and the signals that end the program, each case in
// a child process on a real pseudo-terminal.
#include <gtest/gtest.h>

#include "platform/term_testkit.h"

namespace {

using namespace term_testkit;

TEST(term_modes, a_terminating_signal_while_waiting_restores_the_terminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    child c = start_in_pty(show_keys);
    ASSERT_TRUE(c.wait_for("ready"));
    kill(c.pid, sig);
    EXPECT_EQ(c.status(), 128 + sig) << sig;
    EXPECT_TRUE(c.modes_as_before()) << sig;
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
  EXPECT_EQ(c.status(), 128 + SIGTERM);
  EXPECT_NE(c.shown.find("drawn in full"), std::string::npos) << c.shown;
  EXPECT_EQ(c.shown.find("never"), std::string::npos);
}

}  // namespace
