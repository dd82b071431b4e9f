// A slow simulated port: every register access of the program costs real
// time while the adapter's clock runs free, so a clock too fast for the
// port loses bits as on a bench; the port check times such a port; and
// monsim changes the clock of a running simulator.
#include "platform/port.h"
#include "platform/port_check.h"
#include "sim/sim_testkit.h"

namespace {

TEST(port_latency, written_as_microseconds) {
  const struct {
    const char* text;
    bool ok;
    double us;
  } cases[] = {
      {"20", true, 20},     {"0", true, 0},        {"2.5", true, 2.5},   {"100000", true, 100000},
      {"100001", false, 0}, {"-1", false, 0},      {"", false, 0},       {"20us", false, 0},
      {" 20", false, 0},    {"nan", false, 0},     {"1e400", false, 0},
  };
  for (const auto& c : cases) {
    double us = -1;
    EXPECT_EQ(sim_parse_latency(c.text, &us), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(us, c.us) << c.text;
    }
  }
}

struct slow_port : ::testing::Test {
  term_script no_operator;  // any operator prompt ends the test program
  void SetUp() override { sim_start(SIM_KQ5, nullptr); }
  void TearDown() override {
    sim_set_port_latency(0);
    sim_set_clock_rate(0);
    sim_stop();
  }
};

// The check sees what the port costs, and sends the adapter nothing: RTS
// never falls, so no clock period starts.
TEST_F(slow_port, the_port_check_times_the_latency_and_sends_nothing) {
  sim_set_clock_rate(10000);
  sim_set_port_latency(50);
  port_check_figures f = port_check_measure(10);
  for (const port_access_times* t : {&f.read_sending, &f.read_receiving, &f.write}) {
    EXPECT_GE(t->median_us, 50.0);
    EXPECT_GE(t->p99_us, t->median_us);
    EXPECT_GE(t->longest_us, t->p99_us);
  }
  EXPECT_GE(f.half_period_us, 100.0);
  EXPECT_LE(f.clock_limit_hz, 5000.0);
  EXPECT_EQ(sim_clock_periods(), 0u);
  EXPECT_TRUE(sim_mon().to_monitor.empty());
  EXPECT_TRUE(sim_rts_high());
  // Without a clock rate the adapter waits for the program and the
  // latency is not spent.
  sim_set_clock_rate(0);
  EXPECT_LT(port_check_measure(2).read_receiving.median_us, 50.0);
}

// 200 kHz leaves 2.5 us a half period to a port that needs 20 us an access:
// the byte is not taken, and the wait gives up on the wall clock, long
// before 65,535 slow reads. In virtual time the same clock works, and a
// clock well under the port's limit carries frames through the slow port.
TEST_F(slow_port, a_clock_too_fast_for_the_port_loses_the_byte_a_slow_one_does_not) {
  sim_set_clock_rate(200000);
  sim_set_port_latency(20);
  uint64_t reads = sim_status_reads();
  EXPECT_EQ(link_put_byte(0x51), -1);
  EXPECT_LT(sim_status_reads() - reads, 20000u);
  EXPECT_TRUE(sim_rts_high());

  sim_set_port_latency(0);
  EXPECT_EQ(link_put_byte(0x51), 0);

  // A frame the monitor could not read, or a stall of the machine, is
  // retried by the link; every word still comes back right.
  sim_set_clock_rate(2000);
  sim_set_port_latency(20);
  for (uint16_t a : {0x10, 0x11, 0x12}) {
    sim_mon().ee[a] = static_cast<uint16_t>(0x1234 + a);
    EXPECT_EQ(sim_read(0x51, a), 0x1234 + a);
  }
  EXPECT_EQ(no_operator.take(), "");
}

// Running free, the adapter keeps to its clock: after the last rising
// edge of a frame the reply's first falling edge waits for the high half
// to end, so a slow port that has just seen that edge does not miss it.
// The half period is measured from the edge itself, as the monitor saw
// it, so a stall of this process after the edge cannot eat into it. A
// stall longer than a half period loses a bit of the frame or the reply,
// as on a bench; such an exchange is tried again on a fresh simulator.
TEST_F(slow_port, a_reply_starts_a_half_period_after_the_frame) {
  sim_set_clock_rate(100);  // half periods of 5 ms; the monitor answers in 20 us
  sim_set_port_latency(1);
  bool whole = false;
  for (int attempt = 0; attempt < 5 && !whole; ++attempt) {
    if (attempt > 0) {
      sim_stop();
      sim_start(SIM_KQ5, nullptr);
    }
    sim_mon().ee[0x10] = 0x1234;
    bool sent = true;
    for (uint16_t b : {0x51, 0x10, 0x61}) sent = sent && link_put_byte(b) == 0;
    if (!sent || sim_mon().frames.size() != 1) continue;
    double frame_end = static_cast<double>(sim_mon().frames[0].end_ns) * 1e-9;
    for (int i = 0; i < 100000 && (port_msr_read() & PORT_MSR_DSR); ++i) {
    }
    EXPECT_GE(sim_virtual_seconds() - frame_end, 0.005 - 1e-9);
    uint16_t reply[4] = {};
    whole = link_get_bytes(reply, 4) == 6 && reply[1] * 256 + reply[2] == 0x1234;
  }
  EXPECT_TRUE(whole);
}

using slow_port_control = sim_files;

TEST_F(slow_port_control, monsim_changes_the_clock_of_a_running_simulator) {
  sim_start(SIM_KQ5, "kq5sim.txt");
  monsim_result r = monsim({"clock", "fast"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "monsim: clock: 'fast' is no clock rate (10k, 9600, 1.2M; 100 Hz to 10 MHz, or 0)\n");
  EXPECT_EQ(monsim({"clock"}).err, "monsim: clock takes one RATE\nTry 'monsim --help'.\n");
  ASSERT_EQ(monsim({"clock", "20k"}).status, 0);
  sim_read(0x59);  // seen at the start of this frame's first byte
  EXPECT_EQ(sim_clock_rate(), 20000);
  ASSERT_EQ(monsim({"clock", "0"}).status, 0);
  sim_read(0x59);
  EXPECT_EQ(sim_clock_rate(), 0);
}

}  // namespace
