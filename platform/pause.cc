// Calibrated pauses on the monotonic clock.
#include "platform/pause.h"

#include <time.h>

#include "platform/clock.h"
#include "platform/term.h"

namespace {

void (*pause_hook)(long passes) = nullptr;

constexpr long NS_PER_S = 1000000000L;

// Sleeping can overshoot by the scheduler's latency; the last stretch is
// spent spinning on the clock so the pause ends on time.
constexpr long SPIN_NS = 200000;

}  // namespace

void pause_set_hook(void (*hook)(long passes)) { pause_hook = hook; }

void pause_until(long long end) {
  for (;;) {
    long long left = end - clock_ns();
    if (left <= SPIN_NS) break;
    long long wake = end - SPIN_NS;
    if (left - SPIN_NS > PAUSE_SLICE_NS) wake = clock_ns() + PAUSE_SLICE_NS;
    timespec ts{static_cast<time_t>(wake / NS_PER_S), static_cast<long>(wake % NS_PER_S)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);  // a signal ends it early
    term_poll_signals();
  }
  while (clock_ns() < end) {
  }
}

void pause_passes(long passes) {
  term_flush();
  if (passes <= 0) return;
  if (pause_hook) {
    pause_hook(passes);
    return;
  }
  pause_until(clock_ns() + static_cast<long long>(passes) * PAUSE_PASS_NS);
}
