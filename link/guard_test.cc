// The guard against clock edges missed while the program was held up:
// the simulated adapter clocks on through a stalled access (virtual time,
// so every run goes the same way), and the link must never take what a
// damaged exchange delivered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "link/link.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"

namespace {

constexpr int WORDS = 128;

struct guard : ::testing::Test {
  // An operator who presses Return at every "OK ? enter CRLF": with many
  // stalls eleven failures in a row come about now and then.
  term_script no_operator;
  FILE* trace_out = nullptr;

  void SetUp() override {
    no_operator.type(std::string(1000, '\n'));
    sim_start(SIM_KQ5, nullptr);
    for (int a = 0; a < WORDS; a++) sim_mon().ee[a] = static_cast<uint16_t>(0x8000 | (a * 0x0101 & 0x7FFF));
    trace_out = std::tmpfile();
    ASSERT_NE(trace_out, nullptr);
    link_trace(trace_out);
  }
  void TearDown() override {
    link_trace(nullptr);
    if (trace_out) std::fclose(trace_out);
    link_guard_set(true);
    link_suspect_writes_clear();
    sim_stop();
  }
  std::string trace() {
    std::string text;
    std::rewind(trace_out);
    for (int c; (c = std::fgetc(trace_out)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  // Reads every word once; how many came back other than the monitor holds.
  int wrong_reads() {
    int wrong = 0;
    for (int a = 0; a < WORDS; a++) {
      uint16_t v = 0;
      readdata(0x51, static_cast<uint16_t>(a), &v);
      wrong += v != sim_mon().ee[a];
    }
    return wrong;
  }
};

// One access in 300 held up for 5 us, more than a half period of the
// virtual clock: many exchanges lose an edge. Without the guard, one
// reply in about a thousand of this run still has a right checksum and
// answers another request (link_bench shows it); with it none is taken.
constexpr double STALL_RATE = 1.0 / 300;
constexpr long STALL_US = 5;

TEST_F(guard, a_stall_that_hides_edges_never_gives_a_wrong_word) {
  sim_mon().faults.stall_rate = STALL_RATE;
  sim_mon().faults.stall_us = STALL_US;
  EXPECT_EQ(wrong_reads() + wrong_reads(), 0);
  EXPECT_NE(trace().find("a clock edge may have passed unseen"), std::string::npos);
}

// A write whose frame may have gone out damaged is sent again, so the
// cell it was for holds its data once it returns; it is noted, so that
// the operator can be told that another cell may have been taken.
TEST_F(guard, a_suspect_write_is_sent_again_and_noted) {
  sim_mon().faults.stall_rate = STALL_RATE;
  sim_mon().faults.stall_us = STALL_US;
  int not_held = 0;
  for (int a = 0; a < WORDS; a++) {
    writedata(0x11, static_cast<uint16_t>(a), static_cast<uint16_t>(0x4000 + a));
    not_held += sim_mon().ee[a] != 0x4000 + a;
  }
  EXPECT_EQ(not_held, 0);
  ASSERT_GT(link_suspect_writes(), 0) << trace();
  char what[200], check[200];
  link_suspect_write_notice(what, sizeof what, check, sizeof check);
  EXPECT_NE(std::string(what).find("(the first cmd:11 par "), std::string::npos) << what;
  EXPECT_NE(std::string(check).find("--verify"), std::string::npos) << check;
  link_suspect_writes_clear();
  EXPECT_EQ(link_suspect_writes(), 0);
}

// Without stalls the guard adds nothing: no retry, and the half period it
// measured is the adapter's.
TEST_F(guard, a_steady_port_passes_and_the_half_period_is_measured) {
  const uint64_t periods = sim_clock_periods();
  EXPECT_EQ(wrong_reads(), 0);
  EXPECT_EQ(sim_clock_periods() - periods, static_cast<uint64_t>(WORDS) * 7 * 8);
  EXPECT_EQ(trace().find("unseen"), std::string::npos);
  link_guard_begin();
  ASSERT_EQ(link_put_byte(0x59), 0);
  link_guard_verdict v = link_guard_end();
  EXPECT_FALSE(v.missed());
  EXPECT_NEAR(static_cast<double>(v.half_ns), 4000.0, 4000.0 / 15);
}

}  // namespace
