// A signal that comes in during a pause, and when the pause's terminal
// was first asked to act on it: what a test of Ctrl-C in a pause measures.
#pragma once
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/term.h"

struct signal_watch : term_backend {
  using clock = std::chrono::steady_clock;
  static inline std::atomic<bool> raised{false};
  static inline std::atomic<long long> raised_ns{0};
  long long seen_ns = -1;  // when poll_signals first saw it; -1: never

  // A signal an earlier watch saw is not this one's.
  signal_watch() { raised = false; }

  static long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now().time_since_epoch()).count();
  }
  static void on_alarm(int) {
    raised_ns = now_ns();
    raised = true;
  }
  // SIGALRM after `ms`, caught without restart, as the programs catch
  // Ctrl-C.
  void arm(int ms) {
    raised = false;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    itimerval t{};
    t.it_value.tv_usec = ms * 1000;
    setitimer(ITIMER_REAL, &t, nullptr);
  }
  // How long after the signal the pause acted on it, in ms; -1: never.
  double delay_ms() const { return seen_ns < 0 ? -1.0 : (seen_ns - raised_ns) / 1e6; }

  void poll_signals() override {
    if (raised && seen_ns < 0) seen_ns = now_ns();
  }
  void write(const char*, std::size_t) override {}
  int key_read() override { return TERM_EOF; }
  bool key_ready() override { return false; }
  int line_read() override { return TERM_EOF; }
  [[noreturn]] void end(int status) override { std::_Exit(status); }
};
