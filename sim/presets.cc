// The timings each simulated family recognises as its factory presets,
// and the signal generator's side of the simulator: the timing it feeds
// and how much the measured periods of that input jitter.
#include <cmath>
#include <cstring>

#include "sim/sim_internal.h"

// KQ5: preset points 9 to 21.
const sim_preset sim_kq5_presets[] = {
    {9, 31.469, 70.086, true, false, "640x350 70Hz"},
    {10, 31.469, 70.087, false, true, "720x400 70Hz"},
    {11, 31.469, 59.940, false, false, "640x480 60Hz"},
    {12, 37.500, 75.000, false, false, "640x480 75Hz"},
    {13, 35.156, 56.250, true, true, "800x600 56Hz"},
    {14, 37.879, 60.317, true, true, "800x600 60Hz"},
    {15, 46.875, 75.000, true, true, "800x600 75Hz"},
    {16, 49.725, 74.550, false, false, "832x624 75Hz"},
    {17, 48.363, 60.004, false, false, "1024x768 60Hz"},
    {18, 56.476, 70.069, false, false, "1024x768 70Hz"},
    {19, 60.023, 75.029, true, true, "1024x768 75Hz"},
    {20, 68.681, 75.062, false, false, "1152x870 75Hz"},
    {21, 63.981, 60.020, true, true, "1280x1024 60Hz"},
};
// Taken here because the header declares the array without a size, so other files can't use sizeof
// on it; a row added to the table is counted by itself.
const int sim_kq5_preset_count = sizeof sim_kq5_presets / sizeof sim_kq5_presets[0];

// P4N: factory presets 0 to 7.
const sim_preset sim_p4n_presets[] = {
    {0, 31.469, 59.940, false, false, "640x480 60Hz"},
    {1, 31.469, 70.087, false, true, "720x400 70Hz"},
    {2, 37.500, 75.000, false, false, "640x480 75Hz"},
    {3, 37.879, 60.317, true, true, "800x600 60Hz"},
    {4, 46.875, 75.000, true, true, "800x600 75Hz"},
    {5, 48.363, 60.004, false, false, "1024x768 60Hz"},
    {6, 60.023, 75.029, true, true, "1024x768 75Hz"},
    {7, 63.981, 60.020, true, true, "1280x1024 60Hz"},
};
const int sim_p4n_preset_count = sizeof sim_p4n_presets / sizeof sim_p4n_presets[0];

namespace {

bool near(double measured, double nominal) { return std::fabs(measured - nominal) <= nominal * 0.01; }

// Never negative, since sim_set_jitter is its one writer; jittered relies on that for a span of at
// least 1.
int jitter = 0;

}  // namespace

const char* sim_family_name(int family) {
  if (family == SIM_KQ5) return "kq5";
  if (family == SIM_P4N) return "p4n";
  return nullptr;
}

// 0 can stand for an unknown name because the family constants start at 1.
int sim_family_of(const char* name) {
  if (std::strcmp(name, "kq5") == 0) return SIM_KQ5;
  if (std::strcmp(name, "p4n") == 0) return SIM_P4N;
  return 0;
}

// A preset matches when both frequencies lie within 1 % of its own and
// both sync polarities agree (the polarities tell apart modes of the same
// frequencies).
int preset_match(const sim_preset* table, int count, const sim_signal& s) {
  if (s.fh_khz <= 0.0 || s.fv_hz <= 0.0) return -1;
  for (int i = 0; i < count; ++i) {
    const sim_preset& p = table[i];
    if (near(s.fh_khz, p.fh_khz) && near(s.fv_hz, p.fv_hz) && s.h_positive == p.h_positive &&
        s.v_positive == p.v_positive) {
      // This is the position in the table, not the preset's point: a match on the first KQ5 row
      // gives 0, while its point is 9.
      return i;
    }
  }
  return -1;
}

// Not symmetric, as the margin comes from b: 8080 is close to 8000 (80 allowed), but 8000 is not
// close to 7920 (79.2 allowed). A zero on either side is never close.
bool counts_close(uint16_t a, uint16_t b) {
  double d = std::fabs(static_cast<double>(a) - static_cast<double>(b));
  return a != 0 && d <= static_cast<double>(b) * 0.01;
}

void sim_set_signal(double fh_khz, double fv_hz, bool h_positive, bool v_positive) {
  sim_mon().signal = sim_signal{fh_khz, fv_hz, h_positive, v_positive};
}

// The reverse step, from point to position: KQ5 point 12 gives 3.
int sim_preset_index(int family, int point) {
  const sim_preset* table = family == SIM_P4N ? sim_p4n_presets : sim_kq5_presets;
  int count = family == SIM_P4N ? sim_p4n_preset_count : sim_kq5_preset_count;
  for (int i = 0; i < count; ++i) {
    if (table[i].point == point) return i;
  }
  return -1;
}

void sim_set_jitter(int counts) { jitter = counts < 0 ? 0 : counts; }

int jitter_counts() { return jitter; }

// A count of 0 means no signal and must stay 0. This early return also draws nothing, so the
// random sequence doesn't move on.
uint16_t jittered(uint16_t count, uint16_t max) {
  if (count == 0 || jitter == 0) return count;
  // With a jitter of 3 the span is 7: the remainder runs from 0 to 6, and taking off 3 gives -3 to
  // +3.
  long span = 2L * jitter + 1;
  long c = static_cast<long>(count) + static_cast<long>(sim_random() % static_cast<uint64_t>(span)) - jitter;
  // A real count must not fall to 0, which would read as no signal.
  if (c < 1) c = 1;
  if (c > max) c = max;
  return static_cast<uint16_t>(c);
}

void sim_set_preset(int index) {
  const sim_preset* table = sim_mon().family == SIM_P4N ? sim_p4n_presets : sim_kq5_presets;
  int count = sim_mon().family == SIM_P4N ? sim_p4n_preset_count : sim_kq5_preset_count;
  // An index outside the running family's table leaves the signal as it was.
  if (index < 0 || index >= count) return;
  const sim_preset& p = table[index];
  sim_set_signal(p.fh_khz, p.fv_hz, p.h_positive, p.v_positive);
}
