// The port seam: the link's two register operations, passed to whichever
// backend the program installed (a Linux serial device or the simulator).
// With no backend the control register write goes nowhere and the status
// register reads as 0 (no clock, no data), as with no adapter attached.
#include "platform/port.h"

#include "platform/clock.h"

namespace {
port_backend* current = nullptr;
}

void port_use(port_backend* backend) { current = backend; }

port_backend* port_current() { return current; }

void port_mcr_write(uint8_t value) {
  if (current) current->mcr_write(value);
}

uint8_t port_msr_read() { return current ? current->msr_read() : 0; }

void port_byte_out_begin() {
  if (current) current->byte_out_begin();
}

void port_byte_out_end() {
  if (current) current->byte_out_end();
}

bool port_wall_clock_timeouts() { return current && current->wall_clock_timeouts(); }

long long port_backend::now_ns() { return clock_ns(); }

long long port_now_ns() { return current ? current->now_ns() : clock_ns(); }

uint32_t port_backend::msr_reads_unchanged(uint32_t) { return 0; }

uint32_t port_msr_reads_unchanged(uint32_t most) { return current ? current->msr_reads_unchanged(most) : 0; }
