// The simulated monitor's state file as the programs keep it: one program
// to a file, and a file-size limit that cuts a write short.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Files the simulator's writes left beside the state file.
int temporaries(const e2e_terminal& t) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(t.dir()))
    if (e.path().filename().string().find(".tmp") != std::string::npos) ++n;
  return n;
}

TEST(SimState, ASecondProgramOnTheSameStateFileIsRefused) {
  e2e_terminal first;
  e2e_kq5_state(first, {}, 0, {"ee 100 1111 2222"});
  e2e_kq5_timings(first);
  ASSERT_TRUE(first.start(KQ5ADJ_PATH, {"--sim"}));
  ASSERT_TRUE(first.wait_text("MAIN MENU"));
  const std::string state = first.path("kq5sim.txt");

  e2e_terminal second;
  ASSERT_TRUE(second.start(KQ5ADJ_PATH, {"--sim-state", state}));
  EXPECT_TRUE(second.wait_exit_status(5));
  EXPECT_TRUE(second.contains("kq5adj: " + state + ": in use by process " + std::to_string(first.pid()) +
                              " (kq5adj)"))
      << second.dump();
  EXPECT_FALSE(second.contains("MAIN MENU"));

  // The first goes on, its file its own, and what it does is kept.
  EXPECT_TRUE(has(first.read_file("kq5sim.txt"), "pid " + std::to_string(first.pid()) + "\n"));
  e2e_kq5_clear_user_presets(first);
  first.type("e");
  EXPECT_TRUE(first.wait_exit_status(0));
  EXPECT_EQ(e2e_state_ee(first, "kq5sim.txt", 0x100), 0xFFFFu);
  EXPECT_EQ(temporaries(first), 0);

  // Once it has ended the file is free again.
  e2e_terminal third;
  e2e_kq5_timings(third);
  ASSERT_TRUE(third.start(KQ5ADJ_PATH, {"--sim-state", state}));
  ASSERT_TRUE(third.wait_text("MAIN MENU"));
  third.type("e");
  EXPECT_TRUE(third.wait_exit_status(0));
}

// Below the size of the state file: the first save fails, and the program
// says so and ends before its first screen, leaving nothing behind.
TEST(SimState, AStateFileThatCannotBeWrittenAtStartEndsTheProgram) {
  e2e_options o;
  o.file_size_limit = 1000;
  e2e_terminal t(o);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim"}));
  e2e_exit e = t.wait_exit();
  EXPECT_TRUE(e.ended && !e.signalled && e.status == 5) << e.describe();
  EXPECT_TRUE(t.contains("kq5adj: kq5sim.txt: cannot keep the simulated monitor's state: File too large"))
      << t.dump();
  EXPECT_FALSE(t.contains("MAIN MENU"));
  EXPECT_FALSE(t.has_file("kq5sim.txt"));
  EXPECT_EQ(temporaries(t), 0);
}

// Room for the state file as it starts, not for the longer one the
// settings below make: the saves of what is in effect fail, while every
// EEPROM cell goes into its place in the file all the same; the last save
// (without the lines of what is in effect) makes it, and the closing line
// says so. The trace is cut off at the limit and says so once.
TEST(SimState, SavesThatFailLaterAreReportedAtTheEnd) {
  std::size_t start_size = 0;
  {
    e2e_terminal probe;
    e2e_kq5_state(probe, {}, 0, {"ee 100 1111 2222"});
    e2e_kq5_timings(probe);
    ASSERT_TRUE(probe.start(KQ5ADJ_PATH, {"--sim"}));
    ASSERT_TRUE(probe.wait_text("MAIN MENU"));
    start_size = probe.read_file("kq5sim.txt").size();
    probe.type("e");
    ASSERT_TRUE(probe.wait_exit_status(0));
  }
  ASSERT_GT(start_size, 1000u);
  e2e_options o;
  o.file_size_limit = static_cast<long long>(start_size) + 8;  // a longer process number fits
  e2e_terminal t(o);
  e2e_kq5_state(t, {}, 0, {"ee 100 1111 2222"});
  e2e_kq5_timings(t);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim", "--trace", "frames.log"}));
  ASSERT_TRUE(t.wait_text("MAIN MENU"));
  e2e_sim_control control(t);
  control.set("jitter", "1000 4294967295");
  control.set("answer-limit", "1000000000");
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(e2e_kq5_clear_user_presets(t, i == 0));
  // The change held back is written when its time comes, up to the limit.
  ASSERT_TRUE(t.wait_for(
      [&] { return static_cast<long long>(t.read_file("kq5sim.txt").size()) == o.file_size_limit; },
      "the state file grown to the size limit"));
  EXPECT_EQ(e2e_state_ee(t, "kq5sim.txt", 0x100), 0xFFFFu);
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
  // (a line longer than the screen is wide: looked for in the output)
  EXPECT_TRUE(has(t.output(), "kq5adj: kq5sim.txt: the simulated monitor's state could not be saved while the "
                              "program ran (File too large); it was saved at the end\r\n"))
      << t.dump();
  EXPECT_EQ(e2e_state_ee(t, "kq5sim.txt", 0x100), 0xFFFFu);
  EXPECT_EQ(temporaries(t), 0);
  EXPECT_EQ(t.read_file("frames.log").size(), start_size + 8);
  const std::string said = "kq5adj: trace: cut off here: File too large";
  std::size_t at = t.output().find(said);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(t.output().find(said, at + 1), std::string::npos);
}

// A monitor keeps what it was sent: a program killed outright as soon as
// an image load is done leaves every cell of the image in the state file.
TEST(SimState, AProgramKilledRightAfterALoadLeavesEveryCellInTheStateFile) {
  const struct {
    const char* program;
    const char* family;
    const char* state_file;
    unsigned mask;
  } programs[] = {{KQ5ADJ_PATH, "kq5", "kq5sim.txt", 0xFFFF}, {P4NADJ_PATH, "p4n", "p4nsim.txt", 0xFF}};
  for (const auto& p : programs) {
    e2e_terminal t;
    std::vector<unsigned> start;
    for (int a = 0; a < 512; a++) start.push_back(e2e_start_cell(a, p.mask));
    t.write_file(p.state_file, e2e_state_text(p.family, start));
    std::string image;
    char word[16];
    for (int a = 0; a < 512; a++) {
      std::snprintf(word, sizeof word, "%s%x", a % 16 ? " " : "\r\n", e2e_loaded_cell(a, p.mask));
      image += word;
    }
    t.write_file("image.usp", image + "\r\n");
    t.write_file("menuptr.usp", "0\r\n");  // kq5adj: the bar on " 1) Load data from FILE"
    if (std::string(p.family) == "kq5") {
      e2e_kq5_timings(t);
    } else {
      e2e_p4n_timings(t);
    }
    ASSERT_TRUE(t.start(p.program, {"--sim"}));
    ASSERT_TRUE(t.wait_for([&] { return t.is_reverse(3, 1, 25) || t.is_reverse(4, 1, 25); }, "the main menu's bar"));
    ASSERT_TRUE(t.wait_key_mode());
    if (!t.is_reverse(3, 1, 25)) t.key_up();  // p4nadj starts on item 2
    ASSERT_TRUE(t.wait_reverse(3, 1, 25));
    t.key_enter();
    ASSERT_TRUE(t.wait_text("FILE -> EEPROM FILE NAME"));
    ASSERT_TRUE(t.wait_line_mode());
    t.type("image.usp\r");
    ASSERT_TRUE(t.wait_for(
        [&] { return !t.contains("FILE NAME") && t.contains("MAIN MENU") && t.waiting_for_input(); },
        "the main menu back after the load"));
    t.signal(SIGKILL);
    ASSERT_TRUE(t.wait_exit_signal(SIGKILL));
    std::vector<int> cells = e2e_state_cells(t.read_file(p.state_file), "ee", 512);
    int lost = 0;
    for (int a = 0; a < 512; a++) lost += cells[a] != static_cast<int>(e2e_loaded_cell(a, p.mask));
    EXPECT_EQ(lost, 0) << p.program;
  }
}

// An operator's plain --sim: the pauses take their real time, so p4nadj's
// input-frequency screen measures at a bench's pace (about a hundred
// frames a second) instead of as fast as the machine runs (tens of
// thousands).
TEST(SimState, PausesTakeTheirRealTimeInAnOperatorsRun) {
  e2e_options o;
  o.env = {"ADJ_SIM_PAUSES=real"};
  e2e_terminal t(o);
  t.write_file("menuptr.usp", "10\r\n");  // "11) Show input fH fV"
  e2e_p4n_timings(t);
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim", "--service", "--trace", "frames.log"}));
  ASSERT_TRUE(t.wait_reverse(5, 41, 21));
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
  ASSERT_TRUE(t.wait_text("FH:"));
  auto frames = [&] {
    std::string log = t.read_file("frames.log");
    return std::count(log.begin(), log.end(), '\n');
  };
  long before = frames();
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) t.pump(std::chrono::milliseconds(20));
  long in_a_second = frames() - before;
  EXPECT_GT(in_a_second, 10);
  EXPECT_LT(in_a_second, 2000);
  t.signal(SIGTERM);
  t.wait_exit();
}

}  // namespace
