// The two serial-port registers the monitor link uses, behind one small
// interface: write the modem control register, read the modem status
// register. Backends: a Linux serial device (serial_port.cc) and the
// simulated adapter and monitor (sim/).
#pragma once
#include <cstdint>

// Modem control register bits.
constexpr uint8_t PORT_MCR_RTS = 0x02;
// Written by the port check alone, which times control writes without
// lowering RTS.
constexpr uint8_t PORT_MCR_DTR = 0x01;
// Modem status register bits.
constexpr uint8_t PORT_MSR_CTS = 0x10;
constexpr uint8_t PORT_MSR_DSR = 0x20;

// The link's guard counts an exchange as failed when the port went
// unwatched (no status read, or a data bit not yet written) for longer
// than this share of the adapter's half clock period: an edge may have
// passed unseen. The port check predicts from the same share.
constexpr long long PORT_UNWATCHED_PERCENT = 90;

struct port_backend {
  virtual ~port_backend() = default;
  // The link only ever writes 0x00 or PORT_MCR_RTS; the port check also
  // writes PORT_MCR_RTS | PORT_MCR_DTR.
  virtual void mcr_write(uint8_t value) = 0;
  virtual uint8_t msr_read() = 0;
  // Bracket one byte clocked out to the adapter (where the original
  // masked interrupts).
  virtual void byte_out_begin() {}
  virtual void byte_out_end() {}
  // Whether a wait for the adapter's clock also ends on the wall clock: a
  // real adapter behind the kernel, where a status read costs many times
  // what it did on the original PC. A backend in virtual time does not.
  virtual bool wall_clock_timeouts() { return false; }
  // The port's own time, in nanoseconds from a fixed point, by which the
  // link times its status reads against the adapter's clock: the
  // monotonic clock on a real port, the simulator's clock on the
  // simulated one.
  virtual long long now_ns();
  // Up to `most` further status reads that the backend knows would all
  // give what the last one gave (its lines cannot change before then):
  // it makes them at once, spread over its own time as one by one, and
  // returns how many it made. 0: it cannot tell, and the link reads on
  // one at a time, as it does on a real port.
  virtual uint32_t msr_reads_unchanged(uint32_t most);
};

void port_use(port_backend* backend);
port_backend* port_current();

void port_mcr_write(uint8_t value);
uint8_t port_msr_read();
void port_byte_out_begin();
void port_byte_out_end();
bool port_wall_clock_timeouts();
long long port_now_ns();
uint32_t port_msr_reads_unchanged(uint32_t most);
