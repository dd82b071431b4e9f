// signal_bench: how soon Ctrl-C's signal ends each program, run in a
// terminal against the simulated monitor on a bench adapter's clock
// (--sim-clock 10k). Two places:
//  - the main menu, where the program waits for a key;
//  - an image save through an unplugged adapter, where the link retries
//    (65 ms waits for a clock that never comes, then the back-off pause),
//    the signal sent at moments spread over that cycle.
// Prints, per program and place, the median and the largest time from
// the signal to the program's end (reaped), in milliseconds.
//
//   signal_bench [SAMPLES]     (default 20 per program and place)
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;

struct program {
  const char* name;
  const char* path;
  std::vector<std::string> args;
  const char* state_file;
  int save_row, save_col;      // the image save item of the main menu
  const char* menu_positions;  // with the bar on it
};

const program programs[] = {
    {"kq5adj", KQ5ADJ_PATH, {"--sim", "--sim-clock", "10k"}, "kq5sim.txt", 4, 41, "6\r\n"},
    {"p4nadj", P4NADJ_PATH, {"--sim", "--service", "--sim-clock", "10k"}, "p4nsim.txt", 8, 1, "5\r\n"},
};

bool check(const ::testing::AssertionResult& r, const char* what) {
  if (!r) std::fprintf(stderr, "signal_bench: %s: %s\n", what, r.message());
  return static_cast<bool>(r);
}

// One run: the program at its main menu, or retrying at a dead adapter
// for `delay` after the first time-out; then SIGINT. Milliseconds from
// the signal to the end, or -1.
double one(const program& p, bool retrying, std::chrono::microseconds delay) {
  e2e_terminal t;
  t.write_file("menuptr.usp", p.menu_positions);
  e2e_p4n_timings(t);
  std::vector<std::string> args = p.args;
  args.insert(args.end(), {"--trace", "trace.txt"});
  if (!check(t.start(p.path, args), "start")) return -1;
  if (!check(t.wait_reverse(p.save_row, p.save_col, 20), "main menu")) return -1;
  if (!check(t.wait_key_mode(), "main menu keys")) return -1;
  if (retrying) {
    e2e_sim_control control{t};
    control.set("unplugged", "on");
    t.key_enter();
    if (!check(t.wait_text("EEPROM -> FILE NAME"), "file prompt")) return -1;
    if (!check(t.wait_line_mode(), "file name")) return -1;
    t.type("bench.usp\r");
    if (!check(t.wait_for([&] { return t.read_file("trace.txt").find("(time-out)") != std::string::npos; },
                          "the link retrying"),
               "retries"))
      return -1;
    std::this_thread::sleep_for(delay);
  } else {
    if (!check(t.wait_for([&] { return t.waiting_for_input(); }, "waiting for a key"), "key wait")) return -1;
  }
  auto sent = e2e_terminal::clock::now();
  t.signal(SIGINT);
  e2e_exit e = t.wait_exit(5000ms);
  double ms = std::chrono::duration<double, std::milli>(e2e_terminal::clock::now() - sent).count();
  if (!e.ended || !e.signalled || e.status != SIGINT) {
    std::fprintf(stderr, "signal_bench: %s did not end by the signal: %s\n", p.name, e.describe().c_str());
    return -1;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int samples = argc > 1 ? std::atoi(argv[1]) : 20;
  if (samples < 1) samples = 20;
  for (const program& p : programs) {
    for (bool retrying : {false, true}) {
      std::vector<double> ms;
      for (int i = 0; i < samples; ++i) {
        // Spread over one retry cycle (a 65.5 ms time-out and the back-off:
        // 10 ms in kq5adj, 100 ms in p4nadj).
        auto delay = std::chrono::microseconds(170000LL * i / samples);
        double m = one(p, retrying, delay);
        if (m < 0) return 1;
        ms.push_back(m);
      }
      std::sort(ms.begin(), ms.end());
      std::printf("%s, %-32s median %6.1f ms, max %6.1f ms (%d signals)\n", p.name,
                  retrying ? "retrying at an unplugged adapter:" : "at the main menu:", ms[ms.size() / 2],
                  ms.back(), samples);
    }
  }
  return 0;
}
