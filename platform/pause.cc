// Calibrated pauses on the monotonic clock.
#include "platform/pause.h"

#include <time.h>

#include <cerrno>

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

void pause_passes(long passes) {
  term_flush();
  if (passes <= 0) return;
  if (pause_hook) {
    pause_hook(passes);
    return;
  }
  long long end = clock_ns() + static_cast<long long>(passes) * PAUSE_PASS_NS;
  if (end - clock_ns() > SPIN_NS) {
    long long wake = end - SPIN_NS;
    timespec ts{static_cast<time_t>(wake / NS_PER_S), static_cast<long>(wake % NS_PER_S)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
  while (clock_ns() < end) {
  }
}
