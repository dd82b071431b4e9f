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
#include <vector>

#include "platform/pause.h"
#include "platform/port.h"
#include "sim/sim_internal.h"

namespace {

constexpr uint64_t START_NS = 1000;     // from RTS low to the first clock
constexpr uint64_t BYTE_GAP_NS = 2000;  // between bytes sent to the PC
constexpr uint64_t CONTROL_EVERY = 65536;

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
  if (monitor_chance(sim_mon().faults.flip_to_pc)) level = !level;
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
      a.next += SIM_HALF_NS;
      break;
    case RX_LOW: {
      a.dsr = true;
      ++a.periods;
      bool level = a.rts;
      if (monitor_chance(sim_mon().faults.flip_to_monitor)) level = !level;
      sim_mon().rts_bits.push_back(level ? 1 : 0);
      a.shift = static_cast<uint8_t>(a.shift | (level ? 1u << a.bit : 0u));
      if (++a.bit == 8) {
        a.phase = IDLE;
        monitor_byte_in(a.shift, a.next);
      } else {
        a.phase = RX_HIGH;
        a.next += SIM_HALF_NS;
      }
      break;
    }
    case RX_HIGH:
      a.dsr = false;
      a.phase = RX_LOW;
      a.next += SIM_HALF_NS;
      break;
    case TX_START:
      a.bit = 0;
      put_cts(tx_bit());
      a.dsr = false;
      a.phase = TX_LOW;
      a.next += SIM_HALF_NS;
      break;
    case TX_LOW:
      a.dsr = true;
      ++a.periods;
      a.phase = TX_HIGH;
      a.next += SIM_HALF_NS;
      break;
    case TX_HIGH:
      if (++a.bit < 8) {
        put_cts(tx_bit());
        a.dsr = false;
        a.phase = TX_LOW;
        a.next += SIM_HALF_NS;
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

void advance_to(uint64_t t) {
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
}

void access() {
  ++a.accesses;
  if (a.accesses % CONTROL_EVERY == 0) control_check();
  advance_to(a.now + SIM_ACCESS_NS);
}

struct sim_port : port_backend {
  void mcr_write(uint8_t value) override {
    access();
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
};

sim_port port;

}  // namespace

void sim_pause_hook(long passes) {
  if (passes <= 0) return;
  a.pause_passes += static_cast<uint64_t>(passes);
  advance_to(a.now + static_cast<uint64_t>(passes) * static_cast<uint64_t>(PAUSE_PASS_NS));
}

port_backend* sim_port_backend() { return &port; }

void adapter_reset() { a = adapter_state(); }

uint64_t adapter_now_ns() { return a.now; }

void adapter_queue(const uint8_t* bytes, int n, uint64_t delay_ns) {
  if (n <= 0 || broken()) return;
  if (a.phase == RX_START || a.phase == RX_LOW || a.phase == RX_HIGH) return;
  bool idle = a.phase == IDLE;
  a.tx.insert(a.tx.end(), bytes, bytes + n);
  if (idle) {
    a.phase = TX_START;
    a.next = a.now + delay_ns;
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

void sim_adapter_send(const uint8_t* bytes, int n) { adapter_queue(bytes, n, START_NS); }
