// link_bench: how much of the line 512 READDATA exchanges take through the
// simulated adapter, against the least the frames need: 3 bytes out and 4
// back, 8 clock periods each. A ratio of 1.000 means the link adds no
// clock period of its own.
#include <cstdio>
#include <cstdlib>

#include "link/link.h"
#include "sim/sim.h"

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
  return 0;
}
