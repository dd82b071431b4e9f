// The guard against clock edges missed while the program was held up:
// the simulated adapter clocks on through a stalled access (virtual time,
// so every run goes the same way), and the link must never take what a
// damaged exchange delivered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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
  EXPECT_EQ(wrong_reads(), 0);
  EXPECT_NE(trace().find("a clock edge may have passed unseen"), std::string::npos);
}

// The PC sends 51 18 69; held up at the write of bit 3 of the last two
// bytes, it puts each bit on RTS after the clock has risen, so the
// adapter takes bit 2's 0 there again: 51 10 61, a request for word 0x10
// with a right checksum. Without the guard word 0x10 comes back as word
// 0x18; with it the exchange is sent again and 0x18 read.
TEST_F(guard, a_request_damaged_with_a_right_checksum_is_sent_again) {
  sim_mon().ee[0x10] = 0x1010;
  sim_mon().ee[0x18] = 0x1818;
  // Ten control writes a byte: RTS low, the eight bits, RTS high.
  const std::vector<long> bit3_of_bytes_2_and_3 = {14, 24};
  for (bool on : {false, true}) {
    link_guard_set(on);
    sim_mon().to_monitor.clear();
    sim_stall_writes(bit3_of_bytes_2_and_3, 4);  // a half period of the virtual clock
    uint16_t v = 0;
    readdata(0x51, 0x18, &v);
    ASSERT_GE(sim_mon().to_monitor.size(), 3u);
    EXPECT_EQ(sim_mon().to_monitor[1], 0x10) << on;
    EXPECT_EQ(sim_mon().to_monitor[2], 0x61) << on;
    EXPECT_EQ(v, on ? 0x1818 : 0x1010) << on;
    EXPECT_EQ(sim_mon().to_monitor.size(), on ? 6u : 3u) << on;
  }
}

// A write frame damaged the same way: 11 18 00 3f 68 reaches the monitor
// as 11 10 00 3f 60 and writes word 0x10. With the guard it is sent
// again, so word 0x18 holds the data too, and it is noted, so that the
// operator can be told that another cell may have been taken.
TEST_F(guard, a_write_damaged_with_a_right_checksum_is_sent_again_and_noted) {
  const std::vector<long> bit3_of_bytes_2_and_5 = {14, 44};
  for (bool on : {false, true}) {
    link_guard_set(on);
    sim_mon().ee[0x10] = 0x1010;
    sim_mon().ee[0x18] = 0x1818;
    sim_stall_writes(bit3_of_bytes_2_and_5, 4);
    writedata(0x11, 0x18, 0x003F);
    EXPECT_EQ(sim_mon().ee[0x10], 0x003F) << on;  // the damaged frame's cell
    EXPECT_EQ(sim_mon().ee[0x18], on ? 0x003F : 0x1818) << on;
    EXPECT_EQ(link_suspect_writes(), on ? 1 : 0) << on;
  }
  char what[200], check[200];
  link_suspect_write_notice(what, sizeof what, check, sizeof check);
  EXPECT_STREQ(what, "1 write (the first cmd:11 par 18 data 003f) went out while a clock edge may have passed unseen, "
                     "and was sent again;");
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
