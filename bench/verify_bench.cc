// verify_bench: what --verify costs in time, on a simulated bench adapter
// (10,000 clock periods a second) with no fault: an image save, an image
// load (the first store of a run, before which the program's copy of the
// EEPROM is read, and a later one) and, for kq5adj, a VSR store, for
// p4nadj the service screen's byte write (later, and first), each run
// through the program's own procedure without and with --verify. Prints
// the times and their ratios; the ratio of clock periods is the same
// comparison free of the machine's noise. Built for each program:
// verify_bench (kq5adj) and verify_bench_p4n.
#include <chrono>
#include <cstdio>

#include "sim/sim.h"
#include "testsupport/term_script.h"
#include "testsupport/workdir.h"

#ifdef BENCH_P4N
#include "p4nadj/p4nadj.h"
constexpr int FAMILY = SIM_P4N;
constexpr long BACKOFF_UNIT = P4N_BACKOFF_UNIT;
const char* const PROGRAM = "p4nadj";
#else
#include "kq5adj/kq5adj.h"
constexpr int FAMILY = SIM_KQ5;
constexpr long BACKOFF_UNIT = KQ5_BACKOFF_UNIT;
const char* const PROGRAM = "kq5adj";
#endif

namespace {

constexpr double BENCH_CLOCK_HZ = 10000.0;

struct cost {
  double seconds;
  double periods;
};

// Runs one step with the operator's input already typed.
cost measure(const char* typed, void (*step)()) {
  term_script t;
  t.type(typed);
  uint64_t periods = sim_clock_periods();
  auto start = std::chrono::steady_clock::now();
  step();
  auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), static_cast<double>(sim_clock_periods() - periods)};
}

#ifndef BENCH_P4N
void vsr_store_at_point_0() { vsr_point_adjust(0); }
#endif

// A fresh run of the program on the simulated bench adapter.
void start(int verify) {
  sim_start(FAMILY, nullptr);
  sim_set_clock_rate(BENCH_CLOCK_HZ);
  link_set_backoff_unit(BACKOFF_UNIT);
  if (verify)
    link_verify_all(ee_write_checks, ee_write_check_count, measured_reads, measured_read_count);
  else
    link_verify_all(nullptr, 0, nullptr, 0);
}

}  // namespace

int main() {
  temp_workdir dir;
  write_file("vsrintp.dat", "31.469 59.94 48.363 60.004 60.023 75.029 80 75\r\n");
#ifdef BENCH_P4N
  const char* names[5] = {"image save", "image load (first store)", "image load (later)", "byte write (later)",
                          "byte write (first store)"};
  const int steps = 5;
#else
  const char* names[4] = {"image save", "image load (first store)", "image load (later)", "VSR store"};
  const int steps = 4;
#endif
  cost costs[2][5];
  for (int verify = 0; verify < 2; verify++) {
    start(verify);
    costs[verify][0] = measure("b.usp\n", image_save);
    costs[verify][1] = measure("b.usp\n", image_load);
    costs[verify][2] = measure("b.usp\n", image_load);
#ifdef BENCH_P4N
    // The service screen's byte write, after the loads and as the first
    // write of a run.
    costs[verify][3] = measure("2c4\n34\n", eeprom_write_screen);
    sim_stop();
    start(verify);
    costs[verify][4] = measure("2c5\n35\n", eeprom_write_screen);
#else
    // Return at the timing prompt, then 'e' in the INTP menu stores.
    costs[verify][3] = measure("\ne", vsr_store_at_point_0);
#endif
    sim_stop();
  }
  std::printf("%s at %.0f clock periods a second, no fault\n", PROGRAM, BENCH_CLOCK_HZ);
  std::printf("%-26s %10s %10s %8s %14s\n", "", "plain s", "verify s", "ratio", "period ratio");
  for (int i = 0; i < steps; i++)
    std::printf("%-26s %10.2f %10.2f %8.2f %14.2f\n", names[i], costs[0][i].seconds, costs[1][i].seconds,
                costs[1][i].seconds / costs[0][i].seconds, costs[1][i].periods / costs[0][i].periods);
  return 0;
}
