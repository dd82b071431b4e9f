// The adapter's clock in real time: rates as they are written, and
// transfers that take as long as the rate says.
#include <unistd.h>

#include <chrono>

#include "sim/sim_testkit.h"
#include "platform/pause.h"
#include "testsupport/signal_watch.h"

namespace {

TEST(clock_rate, written_as_a_number_with_k_or_m) {
  const struct {
    const char* text;
    bool ok;
    double hz;
  } cases[] = {
      {"10k", true, 10000},  {"9600", true, 9600}, {"1.2M", true, 1.2e6}, {"10K", true, 10000},
      {"0", true, 0},        {"100", true, 100},   {"10M", true, 10e6},   {"99", false, 0},
      {"10.1M", false, 0},   {"-10k", false, 0},   {"k", false, 0},       {"", false, 0},
      {"10 k", false, 0},    {" 10k", false, 0},   {"10kHz", false, 0},   {"1.2m", false, 0},
      {"nan", false, 0},     {"inf", false, 0},    {"1e400", false, 0},
  };
  for (const auto& c : cases) {
    double hz = -1;
    EXPECT_EQ(sim_parse_rate(c.text, &hz), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(hz, c.hz) << c.text;
    }
  }
}

struct paced : ::testing::Test {
  term_script no_operator;
  void SetUp() override { sim_start(SIM_P4N, nullptr); }
  void TearDown() override {
    sim_set_clock_rate(0);
    sim_stop();
  }
  // Wall-clock seconds that `n` reads of EEPROM bytes take.
  static double reads(int n) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) EXPECT_EQ(sim_read(0x51, static_cast<uint16_t>(i)), sim_mon().ee[i]);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// 20 READDATA exchanges are 20 x (3 + 4) bytes of 8 clock periods each,
// the last half period of each byte not waited for: at 10,000 periods a
// second some 0.105 s, and the wall clock keeps up with virtual time.
TEST_F(paced, a_transfer_takes_as_long_as_its_clock_periods) {
  uint64_t periods = sim_clock_periods();
  reads(20);
  uint64_t unpaced = sim_clock_periods() - periods;
  sim_set_clock_rate(10000);
  EXPECT_EQ(sim_clock_rate(), 10000);
  periods = sim_clock_periods();
  double virtual_start = sim_virtual_seconds();
  double wall = reads(20);
  EXPECT_EQ(sim_clock_periods() - periods, unpaced);
  EXPECT_EQ(unpaced, 20u * 7u * 8u);
  double virtual_time = sim_virtual_seconds() - virtual_start;
  EXPECT_GT(virtual_time, 0.100);
  EXPECT_LT(virtual_time, 0.115);
  EXPECT_GT(wall, virtual_time - 0.0015);  // at most the allowed lead
  EXPECT_LT(wall, 1.0);
  // Time spent away from the port is not made up for by running ahead.
  usleep(100000);
  EXPECT_GT(reads(10), 0.050);
}

// A slow clock puts milliseconds between the bytes of one frame, and a
// fast one leaves room for only a few status reads in each half period;
// the link works at both.
TEST_F(paced, slow_and_fast_clocks_still_carry_frames) {
  for (double hz : {2000.0, 1.2e6}) {
    sim_set_clock_rate(hz);
    sim_mon().ee[0x21] = 0x5A;
    EXPECT_EQ(sim_read(0x51, 0x21), 0x5A) << hz;
    writedata(0x11, 0x22, 0xA5);
    EXPECT_EQ(sim_mon().ee[0x22], 0xA5) << hz;
    EXPECT_EQ(sim_mon().frames_ignored, 0) << hz;
  }
  EXPECT_EQ(no_operator.take(), "");
}

// Pauses that take real time, with the clock virtual (an operator's plain
// --sim) and paced: Ctrl-C in them is acted on at once.
TEST(sim_pause, a_signal_during_a_real_time_pause_is_acted_on_at_once) {
  for (double hz : {0.0, 10000.0}) {
    signal_watch w;
    term_use(&w);
    sim_start(SIM_P4N, nullptr);
    sim_set_clock_rate(hz);
    sim_set_real_pauses(true);
    sim_read(0x57);  // the paced clock starts with the first exchange
    auto start = std::chrono::steady_clock::now();
    w.arm(50);
    pause_passes(600000);  // 0.6 s
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sim_set_real_pauses(false);
    sim_set_clock_rate(0);
    sim_stop();
    term_use(nullptr);
    EXPECT_GE(took, 0.6) << hz;  // the pause took its time
    EXPECT_GE(w.delay_ms(), 0.0) << hz << ": never acted on";
    EXPECT_LT(w.delay_ms(), 100.0) << hz;
  }
}

// A pause that follows time away from the port (the operator's key wait)
// or the slack of the clock's own pacing still takes its whole length from
// the moment it starts.
TEST(sim_pause, a_pause_after_time_away_from_the_port_takes_its_whole_length) {
  term_script no_operator;
  sim_start(SIM_P4N, nullptr);
  sim_set_clock_rate(10000);
  for (int away_ms : {0, 25, 150}) {
    sim_read(0x57);
    usleep(static_cast<useconds_t>(away_ms) * 1000);
    auto start = std::chrono::steady_clock::now();
    pause_passes(100000);  // 0.1 s
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 0.1) << away_ms << " ms away";
  }
  sim_set_clock_rate(0);
  sim_stop();
  EXPECT_EQ(no_operator.take(), "");
}

}  // namespace
