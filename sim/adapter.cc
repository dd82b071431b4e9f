// The simulated communication adapter: the port backend the link talks
// to. Virtual time advances by SIM_ACCESS_NS with every register access
// and by the length of every pause; the adapter's clock on DSR runs in
// that time, so the link's polling loops and time-outs run for real and
// always the same way.
//
// From the PC: RTS falling from high to low announces a byte. The adapter
// then clocks 8 periods on DSR (low, then high) and samples RTS on each
// rising edge, least significant bit first.
// To the PC: for each bit the adapter puts the bit on CTS as it lowers DSR
// and keeps it there through the high half; the PC takes CTS on the rising
// edge.
// A byte from the PC cuts off whatever the adapter was sending.
//
// With a clock rate set, the half period and the length of one register
// access follow from the rate (at least four status reads fit in each
// half period), and virtual time is held to the wall clock: whenever it
// runs more than PACE_AHEAD_NS ahead, the adapter sleeps until the wall
// clock has caught up. Time in which the program does not touch the port
// (it waits for a key) is not made up for afterwards, and a pause of the
// program takes its whole length in real time from the moment it starts.
//
// With a port latency as well, the adapter runs free, as a real one does:
// every register access of the program costs the latency in real time
// (the access takes effect at its end), and virtual time is the time the
// program runs, so edges the program is too slow to see pass it by.
// Pauses then take real time too, and count. Time in which the system
// runs other processes instead does not: the program stands for a PC
// that does nothing else while it talks to the adapter, and a busy
// machine must not make it look slower than it is.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pause.h"
#include "platform/port.h"
#include "sim/sim_internal.h"

namespace {

constexpr uint64_t START_NS = 1000;     // from RTS low to the first clock
constexpr uint64_t BYTE_GAP_NS = 2000;  // between bytes sent to the PC
constexpr uint64_t CONTROL_EVERY = 65536;
constexpr long long PACE_AHEAD_NS = 1000000;   // sleep once this far ahead
constexpr long long PACE_BEHIND_NS = 20000000;  // start again once this far behind

// The clock rate outlives sim_start and sim_stop.
double clock_hz = 0.0;
uint64_t half_ns = SIM_HALF_NS;
uint64_t access_ns = SIM_ACCESS_NS;
bool anchored = false;
long long wall_offset = 0;  // wall-clock (free running: run_ns) time at virtual time 0
bool real_pauses = false;
long long latency_ns = 0;   // the cost of one register access; 0: none
long long paused_ns = 0;    // free running: wall-clock time spent in pauses
bool reads_at_once = true;

// The adapter runs on the wall clock rather than waiting for the program.
bool free_running() { return latency_ns > 0 && clock_hz > 0.0; }

long long wall_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Free running: the program's processor time and its pauses.
long long run_ns() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec + paused_ns;
}

enum phase_t { IDLE, RX_START, RX_LOW, RX_HIGH, TX_START, TX_LOW, TX_HIGH };

struct adapter_state {
  uint64_t now = 0;  // ns
  uint64_t next = 0;
  phase_t phase = IDLE;
  bool rts = true;
  bool dsr = true;
  bool cts = false;
  int bit = 0;
  uint8_t shift = 0;
  std::vector<uint8_t> tx;
  std::size_t tx_pos = 0;
  uint64_t periods = 0;
  uint64_t accesses = 0;
  uint64_t reads = 0;
  uint64_t pause_passes = 0;
  bool masked = false;
};

adapter_state a;

// No clock reaches the PC: the adapter does nothing at all.
bool broken() {
  const sim_faults& f = sim_mon().faults;
  return f.unplugged || f.dsr_stuck >= 0;
}

bool tx_bit() { return (a.tx[a.tx_pos] >> a.bit) & 1; }

void put_cts(bool level) {
  if (sim_chance(sim_mon().faults.flip_to_pc)) level = !level;
  a.cts = level;
}

void step() {
  switch (a.phase) {
    case IDLE:
      break;
    case RX_START:
      a.bit = 0;
      a.shift = 0;
      a.dsr = false;
      a.phase = RX_LOW;
      a.next += half_ns;
      break;
    case RX_LOW: {
      a.dsr = true;
      ++a.periods;
      bool level = a.rts;
      if (sim_chance(sim_mon().faults.flip_to_monitor)) level = !level;
      sim_mon().rts_bits.push_back(level ? 1 : 0);
      a.shift = static_cast<uint8_t>(a.shift | (level ? 1u << a.bit : 0u));
      if (++a.bit == 8) {
        a.phase = IDLE;
        monitor_byte_in(a.shift, a.next);
      } else {
        a.phase = RX_HIGH;
        a.next += half_ns;
      }
      break;
    }
    case RX_HIGH:
      a.dsr = false;
      a.phase = RX_LOW;
      a.next += half_ns;
      break;
    case TX_START:
      a.bit = 0;
      put_cts(tx_bit());
      a.dsr = false;
      a.phase = TX_LOW;
      a.next += half_ns;
      break;
    case TX_LOW:
      a.dsr = true;
      ++a.periods;
      a.phase = TX_HIGH;
      a.next += half_ns;
      break;
    case TX_HIGH:
      if (++a.bit < 8) {
        put_cts(tx_bit());
        a.dsr = false;
        a.phase = TX_LOW;
        a.next += half_ns;
      } else {
        sim_mon().to_pc.push_back(a.tx[a.tx_pos]);
        a.cts = false;
        if (++a.tx_pos < a.tx.size()) {
          a.phase = TX_START;
          a.next += BYTE_GAP_NS;
        } else {
          a.tx.clear();
          a.tx_pos = 0;
          a.phase = IDLE;
        }
      }
      break;
  }
}

void sleep_until(long long due) {
  timespec ts{static_cast<time_t>(due / 1000000000LL), static_cast<long>(due % 1000000000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Holds virtual time to the wall clock when a clock rate is set.
// In a pause (`pausing`) the wait is the program's own pause, in which
// Ctrl-C and the like take effect, and it lasts until the pause is due;
// within a transfer it is not cut short.
void pace(bool pausing) {
  long long wall = wall_ns();
  long long virt = static_cast<long long>(a.now);
  if (!anchored || virt + wall_offset < wall - PACE_BEHIND_NS) {
    wall_offset = wall - virt;
    anchored = true;
    return;
  }
  long long due = virt + wall_offset;
  if (pausing) {
    if (due > wall) pause_until(due);
    return;
  }
  if (due - wall < PACE_AHEAD_NS) return;
  sleep_until(due);
}

// A pause is counted from the moment it starts: virtual time that lags
// the wall clock (the program was away from the port, or a pacing sleep
// woke late) is brought up to it first, so the lag does not shorten the
// pause.
void pace_from_now() {
  long long wall = wall_ns();
  long long virt = static_cast<long long>(a.now);
  if (!anchored || virt + wall_offset < wall) {
    wall_offset = wall - virt;
    anchored = true;
  }
}

void advance_to(uint64_t t, bool pausing = false) {
  if (broken()) {
    a.phase = IDLE;
    a.tx.clear();
    a.tx_pos = 0;
    a.dsr = true;
    a.cts = false;
  }
  while (a.phase != IDLE && a.next <= t) {
    a.now = a.next;
    step();
  }
  a.now = t;
  if (clock_hz > 0.0 && !free_running()) pace(pausing);
}

// Free running: brings the adapter up to the time the program has run.
void advance_to_run() {
  long long run = run_ns();
  if (!anchored) {
    wall_offset = run - static_cast<long long>(a.now);
    anchored = true;
  }
  long long t = run - wall_offset;
  advance_to(t > static_cast<long long>(a.now) ? static_cast<uint64_t>(t) : a.now);
}

// The stall fault: how much longer this access takes (0 mostly).
uint64_t stall_ns() {
  const sim_faults& f = sim_mon().faults;
  if (f.stall_us <= 0 || !sim_chance(f.stall_rate)) return 0;
  return static_cast<uint64_t>(f.stall_us) * 1000;
}

// Writes that a test asked to stall, counted from its call.
std::vector<long> stalled_writes;
long writes_since = 0;
uint64_t stalled_write_ns = 0;

void access(uint64_t extra_ns = 0) {
  ++a.accesses;
  if (a.accesses % CONTROL_EVERY == 0) control_check();
  const uint64_t stall = stall_ns() + extra_ns;
  if (free_running()) {
    long long end = run_ns() + latency_ns;
    while (run_ns() < end) {
    }
    // Held up: the time counts as time the program ran, and the adapter
    // clocks on through it.
    paused_ns += static_cast<long long>(stall);
    advance_to_run();
  } else {
    advance_to(a.now + access_ns + stall);
  }
}

struct sim_port : port_backend {
  void mcr_write(uint8_t value) override {
    const long n = writes_since++;
    access(std::find(stalled_writes.begin(), stalled_writes.end(), n) != stalled_writes.end() ? stalled_write_ns : 0);
    bool level = (value & PORT_MCR_RTS) != 0;
    bool falling = a.rts && !level;
    a.rts = level;
    // A byte is about to start: the moment to look for new settings, so a
    // fault given from outside takes effect from the next byte on.
    if (falling) control_check();
    if (falling && !broken() && a.phase != RX_START && a.phase != RX_LOW && a.phase != RX_HIGH) {
      a.tx.clear();
      a.tx_pos = 0;
      a.cts = false;
      a.dsr = true;
      a.phase = RX_START;
      a.next = a.now + START_NS;
    }
  }
  uint8_t msr_read() override {
    access();
    ++a.reads;
    const sim_faults& f = sim_mon().faults;
    if (f.unplugged) return 0x00;
    if (f.dsr_stuck == 0) return 0x00;
    if (f.dsr_stuck == 1) return PORT_MSR_DSR;
    return static_cast<uint8_t>((a.dsr ? PORT_MSR_DSR : 0) | (a.cts ? PORT_MSR_CTS : 0));
  }
  void byte_out_begin() override { a.masked = true; }
  void byte_out_end() override { a.masked = false; }
  // In virtual time the adapter knows its next edge: until then (for
  // ever when it is idle or broken) every status read gives the same,
  // and a run of them costs no more than one. The access that looks at
  // the control file, and accesses the stall fault may hold up, are made
  // one by one; running free, every access takes its real time.
  uint32_t msr_reads_unchanged(uint32_t most) override {
    if (!reads_at_once || free_running() || sim_mon().faults.stall_us > 0) return 0;
    uint64_t n = std::min<uint64_t>(most, CONTROL_EVERY - 1 - a.accesses % CONTROL_EVERY);
    if (a.phase != IDLE && !broken()) {
      if (a.next <= a.now) return 0;
      n = std::min<uint64_t>(n, (a.next - a.now - 1) / access_ns);
    }
    if (n == 0) return 0;
    a.accesses += n;
    a.reads += n;
    advance_to(a.now + n * access_ns);
    return static_cast<uint32_t>(n);
  }
  // A free-running adapter is a real one as far as the link can tell.
  bool wall_clock_timeouts() override { return free_running(); }
  // The adapter's own clock: virtual time, or running free the time the
  // program has run.
  long long now_ns() override { return static_cast<long long>(a.now); }
};

sim_port port;

}  // namespace

void sim_pause_hook(long passes) {
  if (passes <= 0) return;
  a.pause_passes += static_cast<uint64_t>(passes);
  uint64_t length = static_cast<uint64_t>(passes) * static_cast<uint64_t>(PAUSE_PASS_NS);
  // Free running, the adapter goes on while the program pauses (in which
  // Ctrl-C and the like take effect) for as long as the pause took.
  if (free_running()) {
    long long wall = wall_ns();
    long long run = run_ns();
    pause_until(wall + static_cast<long long>(length));
    paused_ns += (wall_ns() - wall) - (run_ns() - run);
    advance_to_run();
    return;
  }
  // In virtual time a pause takes real time only when asked to; with a
  // clock rate the pacing makes it take its time.
  if (real_pauses && clock_hz <= 0.0) pause_until(wall_ns() + static_cast<long long>(length));
  if (clock_hz > 0.0) pace_from_now();
  advance_to(a.now + length, true);
}

void sim_set_real_pauses(bool on) { real_pauses = on; }

void sim_set_reads_at_once(bool on) { reads_at_once = on; }

port_backend* sim_port_backend() { return &port; }

void adapter_reset() {
  a = adapter_state();
  stalled_writes.clear();
  anchored = false;
}

uint64_t adapter_half_ns() { return half_ns; }

void sim_set_clock_rate(double hz) {
  if (!(hz > 0.0) || !std::isfinite(hz)) {
    clock_hz = 0.0;
    half_ns = SIM_HALF_NS;
    access_ns = SIM_ACCESS_NS;
  } else {
    clock_hz = hz;
    double half = std::round(5e8 / hz);
    half_ns = half < 4.0 ? 4 : static_cast<uint64_t>(half);
    access_ns = half_ns / 4 < SIM_ACCESS_NS ? half_ns / 4 : SIM_ACCESS_NS;
  }
  anchored = false;
}

double sim_clock_rate() { return clock_hz; }

void sim_set_port_latency(double us) {
  latency_ns = us > 0.0 && std::isfinite(us) ? std::llround(std::min(us, SIM_LATENCY_MAX_US) * 1000.0) : 0;
  anchored = false;
}

double sim_port_latency() { return static_cast<double>(latency_ns) / 1000.0; }

bool sim_parse_latency(const char* text, double* us) {
  char* stop = nullptr;
  if (text[0] == 0 || !std::strchr("0123456789.", text[0])) return false;
  double v = std::strtod(text, &stop);
  if (stop == text || *stop != 0 || !std::isfinite(v) || v < 0.0 || v > SIM_LATENCY_MAX_US) return false;
  *us = v;
  return true;
}

bool sim_parse_rate(const char* text, double* hz) {
  char number[32];
  std::size_t n = std::strlen(text);
  if (n == 0 || n >= sizeof number || !(std::strchr("0123456789.", text[0]))) return false;
  std::memcpy(number, text, n + 1);
  double unit = 1.0;
  if (number[n - 1] == 'k' || number[n - 1] == 'K') unit = 1e3;
  if (number[n - 1] == 'M') unit = 1e6;
  if (unit != 1.0) number[--n] = 0;
  char* stop = nullptr;
  double v = n ? std::strtod(number, &stop) : 0.0;
  if (!stop || *stop != 0 || !std::isfinite(v)) return false;
  v *= unit;
  if (v != 0.0 && (v < SIM_CLOCK_MIN_HZ || v > SIM_CLOCK_MAX_HZ)) return false;
  *hz = v;
  return true;
}

uint64_t adapter_now_ns() { return a.now; }

void adapter_queue(const uint8_t* bytes, int n, uint64_t delay_ns) {
  if (n <= 0 || broken()) return;
  if (a.phase == RX_START || a.phase == RX_LOW || a.phase == RX_HIGH) return;
  bool idle = a.phase == IDLE;
  a.tx.insert(a.tx.end(), bytes, bytes + n);
  if (idle) {
    // Running free, the adapter keeps to its clock: the reply's first
    // falling edge comes no sooner than a half period after the last
    // rising edge.
    a.phase = TX_START;
    a.next = a.now + (free_running() && delay_ns < half_ns ? half_ns : delay_ns);
  }
}

void adapter_cancel() {
  if (a.phase == TX_START || a.phase == TX_LOW || a.phase == TX_HIGH) {
    a.phase = IDLE;
    a.dsr = true;
    a.cts = false;
  }
  a.tx.clear();
  a.tx_pos = 0;
}

uint64_t sim_clock_periods() { return a.periods; }
uint64_t sim_register_accesses() { return a.accesses; }
uint64_t sim_status_reads() { return a.reads; }
uint64_t sim_pause_passes() { return a.pause_passes; }
double sim_virtual_seconds() { return static_cast<double>(a.now) * 1e-9; }
bool sim_rts_high() { return a.rts; }
bool sim_interrupts_masked() { return a.masked; }

void sim_stall_writes(const std::vector<long>& writes, long us) {
  stalled_writes = writes;
  writes_since = 0;
  stalled_write_ns = static_cast<uint64_t>(us) * 1000;
}

void sim_adapter_send(const uint8_t* bytes, int n) { adapter_queue(bytes, n, START_NS); }
