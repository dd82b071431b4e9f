// The byte transport against the simulated adapter.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/commands_kq5.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/term_testkit.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"

namespace {

struct transport : ::testing::Test {
  term_script no_operator;  // an unexpected prompt fails the test (status 97)
  void SetUp() override { sim_start(SIM_KQ5, nullptr); }
  void TearDown() override { sim_stop(); }
};

TEST_F(transport, sends_least_significant_bit_first_and_leaves_rts_high) {
  ASSERT_EQ(link_put_byte(0x51), 0);
  EXPECT_EQ(sim_mon().rts_bits, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(sim_mon().to_monitor, (std::vector<uint8_t>{0x51}));
  EXPECT_EQ(sim_clock_periods(), 8u);
  EXPECT_TRUE(sim_rts_high());
  EXPECT_FALSE(sim_interrupts_masked());
  // Only the low byte of the argument goes out.
  ASSERT_EQ(link_put_byte(0x1A5), 0);
  EXPECT_EQ(sim_mon().to_monitor.back(), 0xA5);
}

struct stuck_case {
  const char* name;
  int dsr_stuck;
  bool unplugged;
  uint64_t reads;  // status reads until the time-out
};

void PrintTo(const stuck_case& c, std::ostream* os) { *os << c.name; }

struct transport_stuck : ::testing::TestWithParam<stuck_case> {
  void SetUp() override { sim_start(SIM_KQ5, nullptr); }
  void TearDown() override { sim_stop(); }
};

TEST_P(transport_stuck, put_byte_times_out_after_65535_reads_of_one_wait) {
  const stuck_case& c = GetParam();
  sim_mon().faults.dsr_stuck = c.dsr_stuck;
  sim_mon().faults.unplugged = c.unplugged;
  EXPECT_EQ(link_put_byte(0xFF), -1);
  EXPECT_EQ(sim_status_reads(), c.reads);
  EXPECT_TRUE(sim_rts_high());
  EXPECT_FALSE(sim_interrupts_masked());
  EXPECT_TRUE(sim_mon().to_monitor.empty());
}

// Stuck high: the wait for the clock's low half never ends. Stuck low (and
// an unplugged adapter, whose lines read 0): that wait passes at once and
// the wait for the high half times out.
INSTANTIATE_TEST_SUITE_P(cases, transport_stuck,
                         ::testing::Values(stuck_case{"high", 1, false, 65535}, stuck_case{"low", 0, false, 65536},
                                           stuck_case{"unplugged", -1, true, 65536}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(transport, receives_four_bytes_in_exactly_32_clock_periods) {
  const uint8_t bytes[4] = {0x00, 0xFF, 0xA5, 0x3C};
  sim_adapter_send(bytes, 4);
  uint16_t buffer[4] = {9, 9, 9, 9};
  EXPECT_EQ(link_get_bytes(buffer, 4), 6);
  EXPECT_EQ(sim_clock_periods(), 32u);
  EXPECT_EQ(buffer[0], 0x00);
  EXPECT_EQ(buffer[1], 0xFF);
  EXPECT_EQ(buffer[2], 0xA5);
  EXPECT_EQ(buffer[3], 0x3C);
  EXPECT_TRUE(sim_rts_high());  // receiving never touches RTS
}

TEST_F(transport, time_out_in_the_third_byte_keeps_the_first_two) {
  const uint8_t bytes[2] = {0x12, 0x34};
  sim_adapter_send(bytes, 2);
  uint16_t buffer[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  uint64_t accesses = sim_register_accesses();
  EXPECT_EQ(link_get_bytes(buffer, 4), -1);
  EXPECT_EQ(buffer[0], 0x12);
  EXPECT_EQ(buffer[1], 0x34);
  EXPECT_EQ(buffer[2], 0xAAAA);
  EXPECT_EQ(buffer[3], 0xAAAA);
  // Two bytes' worth of polling, then one whole wait of 65,535 reads.
  EXPECT_GE(sim_register_accesses() - accesses, 65535u);
  EXPECT_LT(sim_register_accesses() - accesses, 65535u + 200u);
}

TEST_F(transport, receive_with_nothing_coming_times_out_after_65535_reads) {
  uint16_t buffer[1] = {7};
  EXPECT_EQ(link_get_bytes(buffer, 1), -1);
  EXPECT_EQ(sim_status_reads(), 65535u);
  EXPECT_EQ(buffer[0], 7);
}

// What a run of frames through a link that flips bits both ways leaves:
// what the link got and traced, what crossed the wire, and what it cost
// in status reads and in the adapter's time.
struct link_run {
  std::vector<int> results;
  std::vector<uint16_t> values;
  std::vector<uint8_t> to_monitor, to_pc;
  std::string trace;
  uint64_t reads = 0, accesses = 0, periods = 0;
  double virtual_seconds = 0;
};

// At `clock_hz` (0: the simulator's own speed) with flips to the monitor
// at `to_monitor`, to the PC at 0.02.
link_run run_frames(bool one_by_one, double clock_hz, double to_monitor) {
  link_run r;
  sim_set_clock_rate(clock_hz);
  sim_start(SIM_KQ5, nullptr);
  sim_set_reads_at_once(!one_by_one);
  sim_set_seed(7);
  sim_mon().faults.flip_to_monitor = to_monitor;
  sim_mon().faults.flip_to_pc = 0.02;
  FILE* trace = std::tmpfile();
  link_trace(trace);
  for (uint16_t cell = 0; cell < 24; ++cell) {
    uint16_t value = 0;
    r.results.push_back(cell % 3 == 2 ? writedata(CMD_EE_WRITE0, cell, static_cast<uint16_t>(cell * 0x0101))
                                      : readdata(CMD_EE_READ0, cell, &value));
    r.values.push_back(value);
  }
  link_trace(nullptr);
  std::fflush(trace);
  std::rewind(trace);
  for (int c; (c = std::fgetc(trace)) != EOF;) r.trace += static_cast<char>(c);
  std::fclose(trace);
  r.to_monitor = sim_mon().to_monitor;
  r.to_pc = sim_mon().to_pc;
  r.reads = sim_status_reads();
  r.accesses = sim_register_accesses();
  r.periods = sim_clock_periods();
  r.virtual_seconds = sim_virtual_seconds();
  sim_set_reads_at_once(true);
  sim_stop();
  sim_set_clock_rate(0);
  return r;
}

// The simulated adapter makes the reads in which its lines cannot change
// all at once; the link must see and do exactly what it does when it
// makes every read itself. At full speed the long waits are the
// time-outs after requests damaged on the way; on a slow clock (25 reads
// a half period, paced to the wall clock, so no flips to the monitor and
// no time-outs of 65 ms) every wait within a byte has reads made at once.
TEST(transport_steady_reads, reads_made_at_once_change_nothing_the_link_does) {
  term_script no_operator;
  const struct {
    const char* name;
    double clock_hz, to_monitor;
    const char* trace_has;
  } cases[] = {{"full speed", 0, 0.02, "time-out"}, {"slow clock", 20000, 0, "checksum wrong"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const link_run fast = run_frames(false, c.clock_hz, c.to_monitor);
    const link_run slow = run_frames(true, c.clock_hz, c.to_monitor);
    EXPECT_NE(fast.trace.find(c.trace_has), std::string::npos) << "the flips should cost retries";
    EXPECT_EQ(fast.results, slow.results);
    EXPECT_EQ(fast.values, slow.values);
    EXPECT_EQ(fast.trace, slow.trace);
    EXPECT_EQ(fast.to_monitor, slow.to_monitor);
    EXPECT_EQ(fast.to_pc, slow.to_pc);
    EXPECT_EQ(fast.reads, slow.reads);
    EXPECT_EQ(fast.accesses, slow.accesses);
    EXPECT_EQ(fast.periods, slow.periods);
    EXPECT_EQ(fast.virtual_seconds, slow.virtual_seconds);
  }
}

// A real serial port (a backend on the wall clock): each status read takes
// what it does through the kernel. With `toggle_every` the adapter is alive
// and DSR changes every that many reads; otherwise the lines never change.
struct kernel_port : port_backend {
  long long read_ns = 20000;
  uint8_t status = PORT_MSR_DSR;
  int toggle_every = 0;
  long reads = 0;
  long stall_at = 0;  // the process is not running around this read
  long long stall_ns = 0;
  void mcr_write(uint8_t) override {}
  uint8_t msr_read() override {
    ++reads;
    if (reads == stall_at) {
      timespec ts{static_cast<time_t>(stall_ns / 1000000000LL), static_cast<long>(stall_ns % 1000000000LL)};
      while (nanosleep(&ts, &ts) != 0) {
      }
    }
    for (long long until = clock_ns() + read_ns; clock_ns() < until;) {
    }
    if (toggle_every > 0 && reads % toggle_every == 0) status ^= PORT_MSR_DSR;
    return status;
  }
  bool timed = true;
  bool wall_clock_timeouts() override { return timed; }
};

struct transport_wall_clock : ::testing::Test {
  term_script no_operator;
  kernel_port port;
  void SetUp() override { port_use(&port); }
  void TearDown() override { port_use(nullptr); }
};

TEST_F(transport_wall_clock, a_dead_adapter_times_out_after_as_long_as_on_the_original) {
  for (bool sending : {true, false}) {
    port.reads = 0;
    long long start = clock_ns();
    uint16_t buffer[1] = {7};
    EXPECT_EQ(sending ? link_put_byte(0x51) : link_get_bytes(buffer, 1), -1);
    long long took = clock_ns() - start;
    // At least the 65,535 reads of 1 us of the original, and far fewer
    // reads than that at 20 us each (which would take 1.3 s).
    EXPECT_GE(took, 65535LL * 1000) << sending;
    EXPECT_LT(port.reads, 20000) << sending;
  }
}

TEST_F(transport_wall_clock, a_process_that_was_not_running_does_not_see_a_time_out) {
  // A working adapter, and the process stopped for 200 ms right in a wait
  // (for the fourth clock half of the byte).
  port.toggle_every = 50;
  port.stall_at = 160;
  port.stall_ns = 200000000;
  long long start = clock_ns();
  EXPECT_EQ(link_put_byte(0xA5), 0);
  EXPECT_GE(clock_ns() - start, port.stall_ns);
  EXPECT_GT(port.reads, port.stall_at);
}

TEST_F(transport_wall_clock, reads_that_cost_nothing_still_end_at_65535) {
  port.read_ns = 0;
  uint16_t buffer[1] = {7};
  EXPECT_EQ(link_get_bytes(buffer, 1), -1);
  // DSR stuck high: the wait for its low half gives up on the count, long
  // before 65 ms unless the machine is very slow.
  EXPECT_LE(port.reads, 65535);
}

// A terminal that notes, at each look for signals, how many status reads
// the port had by then.
struct poll_log : term_script {
  const kernel_port* port = nullptr;
  std::vector<long> at;
  void poll_signals() override { at.push_back(port->reads); }
};

// At a dead adapter a signal is looked for all through the wait, once it
// has gone on longer than any half clock period: every 1,000 reads (1 ms
// on the original) in virtual time, every millisecond of watching through
// the kernel. A live adapter's wait never looks.
TEST(transport_signals, a_wait_at_a_dead_adapter_looks_for_signals_every_millisecond) {
  const struct {
    const char* name;
    bool timed;
    long long read_ns;
    long first_at_least, first_at_most, gap_at_most;
  } cases[] = {
      {"virtual time", false, 0, 10000, 10000, 1000},
      // 20 us a read at the least: 500 reads for 10 ms, 50 for 1 ms, fewer
      // where the process loses the processor in between.
      {"wall clock", true, 20000, 2, 500, 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kernel_port port;
    port.timed = c.timed;
    port.read_ns = c.read_ns;
    port_use(&port);
    poll_log log;
    log.port = &port;
    uint16_t buffer[1] = {7};
    EXPECT_EQ(link_get_bytes(buffer, 1), -1);  // DSR stays high
    port_use(nullptr);
    ASSERT_GE(log.at.size(), 3u);
    EXPECT_GE(log.at.front(), c.first_at_least);
    EXPECT_LE(log.at.front(), c.first_at_most);
    for (std::size_t i = 1; i < log.at.size(); i++) EXPECT_LE(log.at[i] - log.at[i - 1], c.gap_at_most) << i;
    EXPECT_EQ(log.at.back(), port.reads);  // and at the time-out

    log.at.clear();
    port.reads = 0;
    port.toggle_every = 50;
    port_use(&port);
    EXPECT_EQ(link_put_byte(0xA5), 0);
    port_use(nullptr);
    EXPECT_TRUE(log.at.empty()) << log.at.front();
  }
}

kernel_port dead_port;

// A program at a dead link: it never reads the keyboard.
void dead_link() {
  term_linux_start();
  port_use(&dead_port);
  term_puts("ready\n");
  term_flush();
  for (;;) link_put_byte(0x51);
}

TEST(transport_signals, ctrl_c_at_a_dead_link_ends_the_program) {
  term_testkit::child c = term_testkit::start_in_pty(dead_link);
  ASSERT_TRUE(c.wait_for("ready"));
  usleep(100000);
  long long start = clock_ns();
  c.type("\x03");
  EXPECT_EQ(c.status(), -1);
  EXPECT_EQ(c.killed_by, SIGINT);
  EXPECT_LT(clock_ns() - start, 1000000000LL);
  EXPECT_TRUE(c.modes_as_before());
}

}  // namespace
