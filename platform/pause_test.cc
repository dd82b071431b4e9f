#include "platform/pause.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <string>

#include "platform/term.h"
#include "testsupport/signal_watch.h"

namespace {

struct capture : term_backend {
  std::string shown;
  void write(const char* data, std::size_t n) override { shown.append(data, n); }
  int key_read() override { return TERM_EOF; }
  bool key_ready() override { return false; }
  int line_read() override { return TERM_EOF; }
  [[noreturn]] void end(int status) override { std::_Exit(status); }
};

long hooked;
void hook(long passes) { hooked += passes; }

TEST(pause, flushes_the_screen_then_hands_the_pause_to_the_hook) {
  capture c;
  term_use(&c);
  pause_set_hook(hook);
  term_puts("drawn");
  pause_passes(123456789);
  EXPECT_EQ(c.shown, "drawn");
  EXPECT_EQ(hooked, 123456789);
  pause_set_hook(nullptr);
  term_use(nullptr);
}

long long elapsed_ns(void (*wait)(long), long passes) {
  auto start = std::chrono::steady_clock::now();
  wait(passes);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// What the machine needs right now for a plain sleep of that length: its
// scheduler's latency under the present load.
void plain_sleep(long passes) {
  long long ns = passes * PAUSE_PASS_NS;
  timespec ts{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

TEST(pause, waits_the_calibrated_time) {
  for (long passes : {0L, 1L, 3000L, 50000L}) {
    // The least of a few tries, each of the pause and of a plain sleep of
    // the same length: how late the pause ends is compared with how late
    // the machine ends a sleep at the moment, so load cannot fail it.
    long long pause_ns = -1, sleep_ns = -1;
    for (int i = 0; i < 5; i++) {
      long long p = elapsed_ns(pause_passes, passes);
      long long q = elapsed_ns(plain_sleep, passes);
      EXPECT_GE(p, passes * PAUSE_PASS_NS) << passes;
      if (pause_ns < 0 || p < pause_ns) pause_ns = p;
      if (sleep_ns < 0 || q < sleep_ns) sleep_ns = q;
    }
    long long nominal = passes * PAUSE_PASS_NS;
    EXPECT_LE(pause_ns - nominal, 3 * (sleep_ns - nominal) + 2000000) << passes << " passes; a plain sleep took "
                                                                      << sleep_ns << " ns";
  }
}

// Ctrl-C during a long pause (the link's back-off) is acted on at once,
// not when the pause is over.
TEST(pause, a_signal_during_the_pause_is_acted_on_at_once) {
  signal_watch w;
  term_use(&w);
  w.arm(50);
  pause_passes(600000);  // 0.6 s
  term_use(nullptr);
  ASSERT_TRUE(signal_watch::raised);
  EXPECT_GE(w.delay_ms(), 0.0) << "never acted on";
  EXPECT_LT(w.delay_ms(), 100.0);
}

}  // namespace
