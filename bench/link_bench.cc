// link_bench: how much of the line 512 READDATA exchanges take through the
// simulated adapter, against the least the frames need: 3 bytes out and 4
// back, 8 clock periods each. A ratio of 1.000 means the link adds no
// clock period of its own. Then what the guard against missed clock edges
// costs in processor time per exchange (the same exchanges with it and
// without it, best of five), and what it keeps out: the words read wrong
// with and without it while the adapter clocks on through stalled
// accesses (one in 300 held up 5 us).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/term_script.h"

#include "link/link.h"
#include "sim/sim.h"

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int main(int argc, char** argv) {
  long exchanges = argc > 1 ? std::atol(argv[1]) : 512;
  if (exchanges <= 0) exchanges = 512;
  sim_start(SIM_KQ5, nullptr);
  for (long i = 0; i < exchanges; ++i) {
    uint16_t value = 0;
    readdata(0x51, static_cast<uint16_t>(i & 0xFF), &value);
    if (value != sim_mon().ee[i & 0xFF]) {
      std::fprintf(stderr, "link_bench: word %lx read as %04x\n", i & 0xFF, value);
      return 1;
    }
  }
  const double minimum = static_cast<double>(exchanges) * (3 + 4) * 8;
  const double periods = static_cast<double>(sim_clock_periods());
  const double accesses = static_cast<double>(sim_register_accesses());
  std::printf("READDATA exchanges      %ld\n", exchanges);
  std::printf("clock periods           %.0f\n", periods);
  std::printf("minimum clock periods   %.0f  ((3 + 4) bytes x 8 each)\n", minimum);
  std::printf("ratio                   %.3f\n", periods / minimum);
  std::printf("register accesses       %.0f  (%.2f per clock period)\n", accesses, accesses / periods);
  std::printf("virtual time            %.3f s  (one access = 1 us)\n", sim_virtual_seconds());
  sim_stop();

  // Processor time of the same exchanges with the guard and without,
  // every status read made one at a time as on a real port.
  sim_set_reads_at_once(false);
  double best[2] = {1e9, 1e9};
  for (int round = 0; round < 5; ++round) {
    for (int on = 0; on < 2; ++on) {
      link_guard_set(on == 1);
      sim_start(SIM_KQ5, nullptr);
      double t0 = cpu_seconds();
      for (long i = 0; i < exchanges; ++i) {
        uint16_t value = 0;
        readdata(0x51, static_cast<uint16_t>(i & 0xFF), &value);
      }
      best[on] = std::min(best[on], cpu_seconds() - t0);
      sim_stop();
    }
  }
  link_guard_set(true);
  sim_set_reads_at_once(true);
  std::printf("processor time          %.2f us an exchange with the guard, %.2f us without: %.2f us (%.1f %%)\n",
              1e6 * best[1] / exchanges, 1e6 * best[0] / exchanges, 1e6 * (best[1] - best[0]) / exchanges,
              100.0 * (best[1] - best[0]) / best[0]);

  // Stalled accesses: an operator answers every "OK ? enter CRLF".
  term_script operator_terminal;
  operator_terminal.type(std::string(100000, '\n'));
  for (int on = 0; on < 2; ++on) {
    link_guard_set(on == 1);
    sim_start(SIM_KQ5, nullptr);
    for (int a = 0; a < 256; a++) sim_mon().ee[a] = static_cast<uint16_t>(0x8000 | (a * 0x0101 & 0x7FFF));
    sim_mon().faults.stall_rate = 1.0 / 300;
    sim_mon().faults.stall_us = 5;
    long wrong = 0;
    const long reads = 4 * exchanges;
    for (long i = 0; i < reads; ++i) {
      uint16_t value = 0;
      readdata(0x51, static_cast<uint16_t>(i & 0xFF), &value);
      wrong += value != sim_mon().ee[i & 0xFF];
    }
    std::printf("stalled, guard %-3s      %ld of %ld words read wrong\n", on ? "on" : "off", wrong, reads);
    sim_stop();
  }
  link_guard_set(true);
  return 0;
}
