#include "platform/pause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/term.h"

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

TEST(pause, waits_the_calibrated_time) {
  for (long passes : {0L, 1L, 3000L, 150000L}) {
    auto start = std::chrono::steady_clock::now();
    pause_passes(passes);
    long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ns, passes * PAUSE_PASS_NS) << passes;
    EXPECT_LT(ns, passes * PAUSE_PASS_NS + 20000000LL) << passes;
  }
}

}  // namespace
