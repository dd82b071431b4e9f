#include <gtest/gtest.h>

#include <chrono>

#include "kq5adj/kq5adj.h"
#include "platform/pause.h"
#include "testsupport/term_script.h"

namespace {

long hooked_passes;
int hooked_calls;
void count_passes(long passes) {
  hooked_passes += passes;
  hooked_calls++;
}

TEST(keys, delay_loop_runs_count_times_1500_passes) {
  term_script t;
  pause_set_hook(count_passes);
  scr_normal();
  EXPECT_EQ(delay_loop(10), 10);
  EXPECT_EQ(t.output, "\x1b[0m");  // flushed before pausing
  EXPECT_EQ(hooked_passes, 15000);
  EXPECT_EQ(delay_loop(0), 0);
  EXPECT_EQ(delay_loop(-3), -3);
  EXPECT_EQ(hooked_passes, 15000);
  pause_set_hook(nullptr);
}

// Never shorter; not much longer on the quickest of a few tries, so that
// a busy machine waking the process late once cannot fail it.
TEST(keys, delay_loop_lasts_as_long_as_on_the_original_machine) {
  term_script t;
  long long quickest = -1;
  for (int i = 0; i < 3; i++) {
    auto start = std::chrono::steady_clock::now();
    delay_loop(10);
    long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ns, 15000 * PAUSE_PASS_NS);
    if (quickest < 0 || ns < quickest) quickest = ns;
  }
  EXPECT_LT(quickest, 15000 * PAUSE_PASS_NS + 50000000L);
}

}  // namespace
