// The port check: register accesses timed the way the link makes them.
// The link's waits poll the status register back to back, reading the
// clock between reads; a byte goes out inside the port's byte bracket (the
// real-time class on a serial device), with one control write per bit; a
// byte comes in at normal priority. The time of one status read is taken
// as the time from one read's start to the next, as the waits see it.
#include "platform/port_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "platform/exit_status.h"
#include "platform/port.h"
#include "platform/serial_port.h"

namespace {

port_access_times spread(std::vector<long long>& ns) {
  port_access_times t;
  if (ns.empty()) return t;
  std::sort(ns.begin(), ns.end());
  const std::size_t n = ns.size();
  t.median_us = static_cast<double>(ns[(n - 1) / 2]) / 1000.0;
  std::size_t p99 = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
  t.p99_us = static_cast<double>(ns[p99 - 1]) / 1000.0;
  t.longest_us = static_cast<double>(ns.back()) / 1000.0;
  return t;
}

// Back-to-back status reads, as a wait for a clock level makes them; each
// read's time runs from its start to the start of the next.
void poll(int reads, std::vector<long long>& times) {
  long long last = clock_ns();
  for (int i = 0; i < reads; ++i) {
    port_msr_read();
    long long now = clock_ns();
    times.push_back(now - last);
    last = now;
  }
}

// The slower of the two kinds of status read decides.
double read_p99_us(const port_check_figures& f) { return std::max(f.read_sending.p99_us, f.read_receiving.p99_us); }

}  // namespace

void port_check_limit(port_check_figures& f) {
  const double read = read_p99_us(f);
  f.half_period_us = std::max(2.0 * read, read + f.write.p99_us);
  f.clock_limit_hz = f.half_period_us > 0.0 ? 1e6 / (2.0 * f.half_period_us) : 0.0;
}

port_check_figures port_check_measure(int bytes) {
  std::vector<long long> sending, receiving, writes;
  sending.reserve(static_cast<std::size_t>(bytes) * 16 * PORT_CHECK_READS_PER_HALF);
  receiving.reserve(sending.capacity());
  writes.reserve(static_cast<std::size_t>(bytes) * 9);
  uint8_t dtr = 0;
  auto write = [&](uint8_t value) {
    long long start = clock_ns();
    port_mcr_write(value);
    writes.push_back(clock_ns() - start);
  };
  for (int b = 0; b < bytes; ++b) {
    port_byte_out_begin();
    for (int bit = 0; bit < 8; ++bit) {
      poll(PORT_CHECK_READS_PER_HALF, sending);
      dtr ^= PORT_MCR_DTR;
      write(static_cast<uint8_t>(PORT_MCR_RTS | dtr));
      poll(PORT_CHECK_READS_PER_HALF, sending);
    }
    dtr = 0;
    write(PORT_MCR_RTS);
    port_byte_out_end();
    poll(16 * PORT_CHECK_READS_PER_HALF, receiving);
  }
  port_check_figures f;
  f.read_sending = spread(sending);
  f.read_receiving = spread(receiving);
  f.write = spread(writes);
  port_check_limit(f);
  return f;
}

void port_check_print(FILE* out, const char* device, const port_check_figures& f) {
  struct row {
    const char* name;
    const port_access_times* t;
    const char* how;
  };
  const row rows[] = {
      {"status read", &f.read_sending, "while a byte goes out"},
      {"status read", &f.read_receiving, "while bytes come in"},
      {"control write", &f.write, "one a bit, while a byte goes out"},
  };
  std::fprintf(out, "%s: the modem lines answer; times of one access, in microseconds:\n", device);
  std::fprintf(out, "                  median      99%%   longest\n");
  for (const row& r : rows)
    std::fprintf(out, "  %-13s %9.1f %9.1f %9.1f   %s\n", r.name, r.t->median_us, r.t->p99_us, r.t->longest_us, r.how);
  const double read = read_p99_us(f);
  std::fprintf(out, "fastest adapter clock the link can follow: %.1f kHz\n", f.clock_limit_hz / 1000.0);
  std::fprintf(out,
               "  every half clock period must hold two status reads (2 x %.1f us = %.1f us), and the low\n"
               "  half must hold the read that sees the clock fall and the write of the next bit\n"
               "  (%.1f + %.1f us = %.1f us), at the 99th percentile: half period %.1f us, period %.1f us\n",
               read, 2.0 * read, read, f.write.p99_us, read + f.write.p99_us, f.half_period_us, 2.0 * f.half_period_us);
  if (f.clock_limit_hz >= PORT_CHECK_BENCH_HZ) {
    std::fprintf(out, "verdict: this port will do: it follows a bench adapter (about %.0f kHz) with the margin\n",
                 PORT_CHECK_BENCH_HZ / 1000.0);
  } else {
    std::fprintf(out,
                 "verdict: too slow for a bench adapter (about %.0f kHz): expect link failure reports; "
                 "use a built-in port\n",
                 PORT_CHECK_BENCH_HZ / 1000.0);
  }
}

int port_check_run(const char* device, FILE* out) {
  if (!serial_port_open(device)) return STATUS_PORT;
  port_check_figures f = port_check_measure();
  serial_port_close();
  port_check_print(out, device, f);
  return 0;
}
