// Will this port do? The link only polls the modem lines, so whether a PC
// can follow an adapter depends on how long one status read and one
// control write take on its port. The check times a few thousand of each,
// made the way the link makes them, and works out from the figures the
// fastest adapter clock the link can follow with a margin.
#pragma once
#include <cstdio>

// The spread of one kind of register access, in microseconds.
struct port_access_times {
  double median_us = 0.0;
  double p99_us = 0.0;  // 99th percentile
  double longest_us = 0.0;
};

struct port_check_figures {
  // Status reads while a byte goes out (under the real-time class where
  // the port backend has it) and while bytes come in (at normal
  // priority); control writes while a byte goes out.
  port_access_times read_sending;
  port_access_times read_receiving;
  port_access_times write;
  double half_period_us = 0.0;  // the shortest half clock period that leaves the margin
  double clock_limit_hz = 0.0;  // 1 / (2 x half_period_us)
};

// Bytes clocked out and in, as far as the link's accesses go, while the
// check times them; with PORT_CHECK_READS_PER_HALF status reads in each
// half clock period and one control write per bit.
constexpr int PORT_CHECK_BYTES = 400;
constexpr int PORT_CHECK_READS_PER_HALF = 4;

// The fastest clock an adapter may run at for the link to follow it with
// a margin: every half clock period holds at least two status reads at
// their 99th percentile, and the low half, in which the link sees the
// clock fall and then puts the next bit on RTS, holds one status read and
// one control write. Sets f.half_period_us and f.clock_limit_hz from the
// 99th percentiles already in f (the slower of the two kinds of read).
void port_check_limit(port_check_figures& f);

// Times the accesses on the installed port backend and works out the
// limit. Nothing goes to the adapter: RTS stays high throughout, so no
// byte is announced, and the timed control writes change DTR instead (the
// driver only reaches the hardware for a write that changes a line). DTR
// is left clear, as the link keeps it.
port_check_figures port_check_measure(int bytes = PORT_CHECK_BYTES);

// Prints the figures, how the limit follows from them and a one-line
// verdict for `device`.
void port_check_print(FILE* out, const char* device, const port_check_figures& f);

// A bench adapter's clock, which the verdict measures the port against.
constexpr double PORT_CHECK_BENCH_HZ = 10000.0;

// --check-port: opens and takes the device as a run does, measures and
// prints. 0 when the port answered; STATUS_PORT after the usual one-line
// message when it cannot be used (missing, in use, no modem lines).
int port_check_run(const char* device, FILE* out);
