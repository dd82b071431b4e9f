// The command line: help, version, refused arguments, and where the
// simulated monitor keeps its state.
#include <gtest/gtest.h>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

struct run_case {
  std::vector<std::string> args;
  int status;
  const char* shown;
};

TEST(CommandLine, HelpVersionAndRefusedArguments) {
  const run_case cases[] = {
      {{"--version"}, 0, "kq5adj 1.0.0"},
      {{"--help"}, 0, "--port DEVICE"},
      {{"--bogus"}, 2, "kq5adj: unrecognized option '--bogus'"},
      {{"-z"}, 2, "kq5adj: invalid option -- 'z'"},
      {{"--trace"}, 2, "kq5adj: option '--trace' needs an argument"},
      {{"--sim", "--port", "/dev/ttyS0"}, 2, "kq5adj: --port and --sim exclude each other"},
      {{"--sim", "extra"}, 2, "kq5adj: unexpected argument 'extra'"},
  };
  for (const run_case& c : cases) {
    e2e_terminal t;
    ASSERT_TRUE(t.start(KQ5ADJ_PATH, c.args));
    e2e_exit e = t.wait_exit();
    EXPECT_TRUE(e.ended && !e.signalled && e.status == c.status) << c.args[0] << ": " << e.describe();
    // The help is longer than the screen: its start is in the output.
    EXPECT_NE(t.output().find(c.shown), std::string::npos) << t.dump();
    // A wrong command line gives its line and a pointer to --help, not the
    // whole help.
    if (c.status == 2) {
      EXPECT_TRUE(t.contains("Try 'kq5adj --help'.")) << t.dump();
      EXPECT_FALSE(t.contains("Usage:")) << t.dump();
    }
    EXPECT_TRUE(t.terminal_restored());
  }
}

TEST(CommandLine, SimStateGoesWhereItIsTold) {
  e2e_terminal t;
  e2e_kq5_timings(t);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim-state", "bench.txt"}));
  ASSERT_TRUE(t.wait_text("MAIN MENU"));
  // Clearing the user presets writes the EEPROM.
  ASSERT_NO_FATAL_FAILURE(e2e_kq5_clear_user_presets(t));
  t.type("e");
  e2e_exit e = t.wait_exit();
  EXPECT_TRUE(e.ended && e.status == 0) << e.describe();
  EXPECT_TRUE(t.has_file("bench.txt"));
  EXPECT_FALSE(t.has_file("kq5sim.txt"));
}

}  // namespace
