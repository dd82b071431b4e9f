// Ctrl-C's signal in the middle of an image save and of an image load, at
// a bench adapter's speed (10,000 clock periods a second), through both
// programs: the program ends at the end of the frame under way, within a
// frame's time of the signal; a save leaves the older image as it was and
// no temporary file; a load says how many of the image's cells it wrote,
// and the monitor holds exactly those and its old contents elsewhere.
#include <signal.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

struct program_case {
  const char* name;
  const char* path;
  std::vector<std::string> args;
  const char* state_file;
  const char* name_memory;
  int ee_cells;     // cells in the monitor's EEPROM
  int image_cells;  // cells in an image
  unsigned cell_mask;
  int load_row, load_col, save_row, save_col;  // the menu items
  const char* menu_positions;                  // with the bar on save
  const char* save_back_row;                   // a row label well into the table
};

void PrintTo(const program_case& c, std::ostream* os) { *os << c.name; }

const program_case programs[] = {
    {"Kq5adj", KQ5ADJ_PATH, {"--sim", "--sim-clock", "10k"}, "kq5sim.txt", "KQ5adj.usp", 512, 512, 0xFFFF,
     3, 1, 4, 41, "6\r\n", " 80| "},
    {"P4nadj", P4NADJ_PATH, {"--sim", "--service", "--sim-clock", "10k"}, "p4nsim.txt", "P4Nadj.usp", 768, 512,
     0xFF, 3, 1, 8, 1, "5\r\n", " 80|"},
};

class TransferSignal : public ::testing::TestWithParam<program_case> {
 protected:
  e2e_terminal t;

  void SetUp() override {
    const program_case& c = GetParam();
    std::vector<unsigned> cells;
    for (int a = 0; a < c.ee_cells; a++) cells.push_back(e2e_start_cell(a, c.cell_mask));
    t.write_file(c.state_file, e2e_state_text(c.ee_cells == 512 ? "kq5" : "p4n", cells));
    t.write_file("menuptr.usp", c.menu_positions);
    e2e_p4n_timings(t);
  }

  // Chooses the item at (row, col), answers the file prompt with `file`
  // and sends SIGINT once the table shows `row_label`. Returns how long
  // the program took to end after the signal.
  std::chrono::milliseconds interrupt(int row, int col, const char* prompt, const std::string& file,
                                      const char* row_label) {
    EXPECT_TRUE(t.wait_reverse(row, col, 20));
    EXPECT_TRUE(t.wait_key_mode());
    t.key_enter();
    EXPECT_TRUE(t.wait_text(prompt));
    EXPECT_TRUE(t.wait_line_mode());
    t.type(file + "\r");
    EXPECT_TRUE(t.wait_text(row_label, 20000ms));
    EXPECT_TRUE(t.running()) << "the transfer ended before the signal";
    t.signal(SIGINT);
    auto sent = e2e_terminal::clock::now();
    e2e_exit e = t.wait_exit(5000ms);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(e2e_terminal::clock::now() - sent);
    EXPECT_TRUE(e.ended);
    // Ended by the signal, the program dies of it.
    EXPECT_TRUE(e.signalled && e.status == SIGINT) << e.describe();
    return took;
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(t.dir()))
      names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_P(TransferSignal, SaveStopsAtTheFrameAndKeepsTheOlderImage) {
  const program_case& c = GetParam();
  const std::string old_image = "an older image\r\n";
  t.write_file("img.usp", old_image);
  std::set<std::string> before = files();
  ASSERT_TRUE(t.start(c.path, c.args));
  auto took = interrupt(c.save_row, c.save_col, "EEPROM -> FILE NAME", "img.usp", c.save_back_row);
  EXPECT_LT(took.count(), 100) << "ms from the signal to the end";
  EXPECT_EQ(t.read_file("img.usp"), old_image);
  EXPECT_EQ(files(), before) << "a file left behind or gone";
}

TEST_P(TransferSignal, LoadStopsAtTheFrameAndSaysHowFarItGot) {
  const program_case& c = GetParam();
  std::string image;
  for (int a = 0; a < c.image_cells; a++) {
    char buf[16];
    if (a % 8 == 0) image += "\r\n";
    std::snprintf(buf, sizeof buf, " %x", e2e_loaded_cell(a, c.cell_mask));
    image += buf;
  }
  t.write_file("load.usp", image);
  t.write_file("menuptr.usp", "0\r\n");
  ASSERT_TRUE(t.start(c.path, c.args));
  auto took = interrupt(c.load_row, c.load_col, "FILE -> EEPROM FILE NAME", "load.usp", c.save_back_row);
  EXPECT_LT(took.count(), 100) << "ms from the signal to the end";

  t.pump(100ms);
  // On the screen the program leaves behind, cleared, on a line of its own.
  std::smatch m;
  const std::string screen = t.screen_text();
  ASSERT_TRUE(std::regex_search(screen, m, std::regex("FILE -> EEPROM cut short: (\\d+) of the image's (\\d+) cells written")))
      << t.dump();
  EXPECT_FALSE(t.contains("FILE -> EEPROM FILE NAME")) << "the screen was not cleared first";
  int written = std::stoi(m[1]);
  EXPECT_EQ(std::stoi(m[2]), c.image_cells);
  EXPECT_GE(written, 0x80);
  EXPECT_LT(written, c.image_cells);
  std::vector<int> ee = e2e_state_cells(t.read_file(c.state_file), "ee", c.ee_cells);
  int wrong = 0;
  for (int a = 0; a < c.ee_cells; a++) {
    unsigned want = a < written ? e2e_loaded_cell(a, c.cell_mask) : e2e_start_cell(a, c.cell_mask);
    if (ee[a] != static_cast<int>(want)) wrong++;
  }
  EXPECT_EQ(wrong, 0) << "cells that are not the image's first " << written << " and the old rest";
}

// Ctrl-C while the link retries at a dead adapter: the program ends by the
// signal in the retry under way, long before the eleventh failure would
// ask the operator, and leaves the older image as it was.
TEST_P(TransferSignal, CtrlCDuringTheRetriesAtADeadAdapterEndsTheProgram) {
  const program_case& c = GetParam();
  const std::string old_image = "an older image\r\n";
  t.write_file("img.usp", old_image);
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--trace", "trace.txt"});
  ASSERT_TRUE(t.start(c.path, args));
  ASSERT_TRUE(t.wait_reverse(c.save_row, c.save_col, 20));
  ASSERT_TRUE(t.wait_key_mode());
  e2e_sim_control control{t};
  control.set("unplugged", "on");
  t.key_enter();
  ASSERT_TRUE(t.wait_text("EEPROM -> FILE NAME"));
  ASSERT_TRUE(t.wait_line_mode());
  t.type("img.usp\r");
  ASSERT_TRUE(t.wait_for([&] { return t.read_file("trace.txt").find("(time-out)") != std::string::npos; },
                         "the link retrying"));
  t.key_ctrl('c');
  EXPECT_TRUE(t.wait_exit_signal(SIGINT));
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_EQ(t.bells(), 0);
  EXPECT_EQ(t.output().find("OK ? enter CRLF"), std::string::npos);
  EXPECT_EQ(t.read_file("trace.txt").find("11 failures"), std::string::npos);
  EXPECT_EQ(t.read_file("img.usp"), old_image);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, TransferSignal, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<program_case>& i) { return i.param.name; });

}  // namespace
