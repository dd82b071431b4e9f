// A slow or stalled port never turns into wrong data: image saves and
// loads of both programs through a simulated port too slow for the clock
// now and then (5 us an access, clocks around what such a port follows),
// and with the adapter clocking on through stalled accesses of a fast
// port. Whatever the machine's speed, every run ends with the exact file
// or EEPROM, or with status 3; never with status 0 and a wrong cell.
#include <sstream>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

constexpr int CELLS = 512;  // both programs' images

struct family {
  const char* program;
  const char* state_file;
  const char* name;
  unsigned mask;
};
const family KQ5{KQ5ADJ_PATH, "kq5sim.txt", "kq5", 0xFFFF};
const family P4N{P4NADJ_PATH, "p4nsim.txt", "p4n", 0xFF};

std::vector<unsigned> read_hex(const std::string& text) {
  std::istringstream in(text);
  std::vector<unsigned> v;
  for (unsigned w; in >> std::hex >> w;) v.push_back(w);
  return v;
}

struct run_case {
  const family* f;
  bool load;
  std::vector<std::string> link;  // the simulator's options
  const char* stall;              // "RATE US", or nullptr
};

void PrintTo(const run_case& c, std::ostream* os) {
  *os << c.f->name << (c.load ? " load" : " save");
  for (const auto& a : c.link) *os << " " << a;
  if (c.stall) *os << " stall " << c.stall;
}

struct link_guard : ::testing::TestWithParam<run_case> {};

TEST_P(link_guard, a_transfer_ends_exact_or_with_status_3) {
  const run_case& c = GetParam();
  e2e_terminal t;
  std::vector<unsigned> start, loaded;
  for (int a = 0; a < CELLS; a++) {
    start.push_back(e2e_start_cell(a, c.f->mask));
    loaded.push_back(e2e_loaded_cell(a, c.f->mask));
  }
  t.write_file(c.f->state_file, e2e_state_text(c.f->name, start));
  if (c.load) {
    std::string image = "\r\n";
    char buf[16];
    for (unsigned v : loaded) {
      std::snprintf(buf, sizeof buf, "%x ", v);
      image += buf;
    }
    t.write_file("ref.usp", image);
  }
  e2e_sim_control control{t};
  if (c.stall) control.set("stall", c.stall);
  std::vector<std::string> args = c.link;
  // The plain frames: nothing but the guard stands between a damaged
  // exchange and the data.
  for (const char* a : {"--no-verify", "--quiet", c.load ? "--load" : "--save", c.load ? "ref.usp" : "saved.usp"})
    args.push_back(a);
  ASSERT_TRUE(t.start(c.f->program, args));
  e2e_exit e = t.wait_exit(60000ms);
  ASSERT_TRUE(e.ended && !e.signalled && (e.status == 0 || e.status == 3)) << e.describe() << t.dump();
  if (e.status != 0) return;  // the link gave up, or a write may have gone astray: said so
  if (c.load) {
    std::vector<int> cells = e2e_state_cells(t.read_file(c.f->state_file), "ee", CELLS);
    int wrong = 0;
    for (int a = 0; a < CELLS; a++) wrong += static_cast<unsigned>(cells[a]) != loaded[a];
    EXPECT_EQ(wrong, 0) << t.dump();
  } else {
    EXPECT_EQ(read_hex(t.read_file("saved.usp")), start) << t.dump();
  }
}

// 5 us an access: a limit of some 12 kHz; clocks from 0.9 to 1.3 times
// it, one program and direction each (p4nadj's saves pause 0.1 s after
// every failed read, too long for the suite at the top of the range).
const std::vector<std::string> slow(const char* clock) { return {"--sim-clock", clock, "--sim-port-latency", "5"}; }

INSTANTIATE_TEST_SUITE_P(
    cases, link_guard,
    ::testing::Values(run_case{&KQ5, false, slow("11k"), nullptr}, run_case{&P4N, true, slow("13k"), nullptr},
                      run_case{&KQ5, true, slow("16k"), nullptr},
                      // A fast port, stalled for 5 us (more than a half period) at one access in 1000.
                      run_case{&KQ5, false, {"--sim"}, "0.001 5"}, run_case{&KQ5, true, {"--sim"}, "0.001 5"},
                      run_case{&P4N, false, {"--sim"}, "0.001 5"}, run_case{&P4N, true, {"--sim"}, "0.001 5"}));

}  // namespace
