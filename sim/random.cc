// The one random source of the simulator: every random fault (a flipped
// bit on the line, the jitter of a measured count, a stalled adapter)
// draws from it, so a run is repeated exactly by starting it from the same
// seed, and runs started from different seeds meet different faults.
#include "sim/sim_internal.h"

namespace {

uint64_t seed_given = SIM_DEFAULT_SEED;
uint64_t state = 1;

// Spreads the bits of a small seed over the whole state (splitmix64), so
// that seeds 1, 2, 3 ... start far apart.
uint64_t spread(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

void sim_set_seed(uint64_t seed) {
  seed_given = seed;
  state = spread(seed);
  // xorshift would stay at 0 for ever.
  if (state == 0) state = 1;
}

uint64_t sim_seed() { return seed_given; }

uint64_t sim_random() {
  // xorshift64*
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1Dull;
}

bool sim_chance(double p) {
  if (p <= 0.0) return false;
  return static_cast<double>(sim_random() >> 11) * (1.0 / 9007199254740992.0) < p;
}
