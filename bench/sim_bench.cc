// sim_bench: what the simulated monitor costs p4nadj under plain --sim,
// run in a terminal as an operator would run it. Prints
//  - the input-frequency screen (service menu item 11): the program's CPU
//    use and the frames it exchanges a second, with the pauses taking
//    their real time (an operator's run) and taking none (the tests' run);
//  - an image load against an image save (512 EEPROM bytes each way): the
//    program's CPU time for each, and their ratio.
// CPU time is the program's own, from /proc/PID/schedstat; frames are
// counted in its --trace file (one line a frame).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;

// Nanoseconds the process has run on a CPU.
double cpu_ns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns;
}

long lines_of(const e2e_terminal& t, const char* file) {
  std::string text = t.read_file(file);
  return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

bool check(const ::testing::AssertionResult& r, const char* what) {
  if (!r) std::fprintf(stderr, "sim_bench: %s: %s\n", what, r.message());
  return static_cast<bool>(r);
}

// The input-frequency screen for `seconds`, pauses as `pauses` says.
bool input_screen(const char* pauses, double seconds) {
  e2e_options o;
  o.env = {std::string("ADJ_SIM_PAUSES=") + pauses};
  e2e_terminal t(o);
  t.write_file("menuptr.usp", "10\r\n");
  e2e_p4n_timings(t);
  if (!check(t.start(P4NADJ_PATH, {"--sim", "--service", "--trace", "frames.log"}), "start")) return false;
  if (!check(t.wait_reverse(3 + 10 % 8, 41, 21), "service menu")) return false;
  if (!check(t.wait_key_mode(), "service menu keys")) return false;
  t.key_enter();
  if (!check(t.wait_text("FH:"), "input-frequency screen")) return false;
  double cpu0 = cpu_ns(t.pid());
  long frames0 = lines_of(t, "frames.log");
  auto start = std::chrono::steady_clock::now();
  auto end = start + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) t.pump(20ms);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = (cpu_ns(t.pid()) - cpu0) / 1e9;
  long frames = lines_of(t, "frames.log") - frames0;
  std::printf("input-frequency screen, %-7s pauses: CPU %5.1f %%, %8.0f frames a second\n", pauses,
              100.0 * cpu / wall, frames / wall);
  t.signal(SIGTERM);
  t.wait_exit();
  return true;
}

// One image transfer from the main menu: the item the bar is on, the
// file name typed; the program's CPU time until the menu is back.
bool transfer(e2e_terminal& t, int row, int col, const char* prompt, double* cpu) {
  if (!check(t.wait_reverse(row, col, 25), "main menu")) return false;
  if (!check(t.wait_key_mode(), "main menu keys")) return false;
  t.key_enter();
  if (!check(t.wait_text(prompt), prompt)) return false;
  if (!check(t.wait_line_mode(), "file name")) return false;
  double before = cpu_ns(t.pid());
  t.type("bench.usp\r");
  if (!check(t.wait_reverse(row, col, 25, 60000ms), "back at the menu")) return false;
  if (!check(t.wait_key_mode(), "main menu keys")) return false;
  *cpu += (cpu_ns(t.pid()) - before) / 1e9;
  return true;
}

bool load_and_save(int rounds) {
  e2e_terminal t;
  e2e_p4n_timings(t);
  if (!check(t.start(P4NADJ_PATH, {"--sim"}), "start")) return false;
  // The menu starts on item 2; item 1 is above it.
  if (!check(t.wait_reverse(4, 1, 25), "main menu")) return false;
  if (!check(t.wait_key_mode(), "main menu keys")) return false;
  t.key_up();
  double save = 0, load = 0;
  // Item 1 (load) at row 3, column 1; item 6 (save) at row 3, column 41.
  for (int i = 0; i < rounds; ++i) {
    t.key_right();
    if (!transfer(t, 3, 41, "EEPROM -> FILE NAME", &save)) return false;
    t.key_left();
    if (!transfer(t, 3, 1, "FILE -> EEPROM FILE NAME", &load)) return false;
  }
  std::printf("image save (512 reads):  %.2f ms of CPU each\n", 1e3 * save / rounds);
  std::printf("image load (512 writes): %.2f ms of CPU each\n", 1e3 * load / rounds);
  std::printf("load / save: %.2f\n", load / save);
  t.type("e");
  t.wait_exit();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  if (!(seconds > 0)) seconds = 3.0;
  bool ok = input_screen("real", seconds) && input_screen("virtual", seconds) && load_and_save(30);
  return ok ? 0 : 1;
}
