/*
 * Folds the monotonic clock's seconds and nanoseconds into one nanosecond count.
 */
#include "platform/clock.h"

#include <time.h>

long long clock_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
