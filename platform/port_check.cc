// The port check: register accesses timed the way the link makes them, on
// the port's own clock, as the link's guard times them.
// The link's waits poll the status register back to back, reading the
// clock between reads; a byte goes out inside the port's byte bracket (the
// real-time class on a serial device), with one control write per bit; a
// byte comes in at normal priority. The time of one status read is taken
// as the time from one read's start to the next, as the waits see it.
#include "platform/port_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/exit_status.h"
#include "platform/port.h"
#include "platform/serial_port.h"

namespace {

port_access_times spread(std::vector<long long> ns) {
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
// The first read after a bit's write comes right after the read that saw
// the clock fall, so the guard also holds it against two half periods
// from the read before that one (`after_write`).
// Each read's time goes into `times`, and the stretch the guard holds
// against a half period into `needs`.
void poll(int reads, std::vector<long long>& times, std::vector<long long>& needs, long long& last,
          long long& before_last, bool after_write) {
  for (int i = 0; i < reads; ++i) {
    port_msr_read();
    long long now = port_now_ns();
    long long need = now - last;
    times.push_back(need);
    if (i == 0 && after_write && (now - before_last) / 2 < need) need = (now - before_last) / 2;
    needs.push_back(need);
    before_last = last;
    last = now;
  }
}

// The share of sorted `ns` above limit_ns.
double share_above(const std::vector<long long>& ns, long long limit_ns) {
  if (ns.empty()) return 0.0;
  auto above = ns.end() - std::upper_bound(ns.begin(), ns.end(), limit_ns);
  return static_cast<double>(above) / static_cast<double>(ns.size());
}

double median_of(const std::vector<long long>& sorted) {
  return sorted.empty() ? 0.0 : static_cast<double>(sorted[(sorted.size() - 1) / 2]);
}

// The samples, sorted.
port_check_samples sorted(port_check_samples s) {
  std::sort(s.reads.begin(), s.reads.end());
  std::sort(s.writes.begin(), s.writes.end());
  return s;
}

double resent_share_sorted(const port_check_samples& s, double half_us) {
  const double half_ns = half_us * 1000.0;
  const long long limit = static_cast<long long>(half_ns * PORT_UNWATCHED_PERCENT / 100.0);
  const double median = std::max(1.0, median_of(s.reads));
  const double reads = PORT_CHECK_EXCHANGE_HALVES * std::max(1.0, half_ns / median);
  // Each stretch over the limit sends its exchange again; the stretches
  // are taken as independent of each other.
  const double kept = std::pow(1.0 - share_above(s.reads, limit), reads) *
                      std::pow(1.0 - share_above(s.writes, limit), PORT_CHECK_EXCHANGE_WRITES);
  return 1.0 - kept;
}

}  // namespace

double port_check_resent_share(const port_check_samples& s, double half_us) {
  return resent_share_sorted(sorted(s), half_us);
}

void port_check_limit(port_check_figures& f, const port_check_samples& samples) {
  const port_check_samples s = sorted(samples);
  // The candidates: each stretch measured, as the longest a half period's
  // share must hold. The shortest half period that sends few enough
  // exchanges again is the limit; with every stretch held, none is.
  std::vector<long long> candidates(s.reads);
  candidates.insert(candidates.end(), s.writes.begin(), s.writes.end());
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  f.half_period_us = 0.0;
  for (long long c : candidates) {
    double half_us = static_cast<double>(c) * 100.0 / PORT_UNWATCHED_PERCENT / 1000.0;
    half_us = std::nextafter(half_us, 1e300);
    if (resent_share_sorted(s, half_us) <= PORT_CHECK_CLEAN_SHARE) {
      f.half_period_us = half_us * 100.0 / (100.0 - PORT_CHECK_MARGIN_PERCENT);
      break;
    }
  }
  f.clock_limit_hz = f.half_period_us > 0.0 ? 1e6 / (2.0 * f.half_period_us) : 0.0;
  f.bench_resent_percent = 100.0 * resent_share_sorted(s, 1e6 / (2.0 * PORT_CHECK_BENCH_HZ));
}

port_check_verdict port_check_judge(const port_check_figures& f) {
  if (f.clock_limit_hz >= PORT_CHECK_BENCH_HZ) return PORT_WILL_DO;
  if (f.bench_resent_percent <= 100.0 * PORT_CHECK_LOST_SHARE) return PORT_BORDERLINE;
  return PORT_TOO_SLOW;
}

port_check_figures port_check_measure(int bytes) {
  std::vector<long long> sending, receiving;
  port_check_samples s;
  sending.reserve(static_cast<std::size_t>(bytes) * 16 * PORT_CHECK_READS_PER_HALF);
  receiving.reserve(sending.capacity());
  s.writes.reserve(static_cast<std::size_t>(bytes) * 8);
  std::vector<long long> writes;
  writes.reserve(static_cast<std::size_t>(bytes) * 9);
  uint8_t dtr = 0;
  long long last = port_now_ns(), before_last = last;
  auto write = [&](uint8_t value, bool bit) {
    long long start = port_now_ns();
    port_mcr_write(value);
    long long end = port_now_ns();
    writes.push_back(end - start);
    if (bit) s.writes.push_back(end - before_last);
  };
  for (int b = 0; b < bytes; ++b) {
    port_byte_out_begin();
    last = before_last = port_now_ns();
    for (int bit = 0; bit < 8; ++bit) {
      poll(PORT_CHECK_READS_PER_HALF, sending, s.reads, last, before_last, false);
      dtr ^= PORT_MCR_DTR;
      write(static_cast<uint8_t>(PORT_MCR_RTS | dtr), true);
      poll(PORT_CHECK_READS_PER_HALF, sending, s.reads, last, before_last, true);
    }
    dtr = 0;
    write(PORT_MCR_RTS, false);
    port_byte_out_end();
    last = before_last = port_now_ns();
    poll(16 * PORT_CHECK_READS_PER_HALF, receiving, s.reads, last, before_last, false);
  }
  port_check_figures f;
  f.read_sending = spread(sending);
  f.read_receiving = spread(receiving);
  f.write = spread(writes);
  port_check_limit(f, s);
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
  std::fprintf(out, "fastest adapter clock the link follows cleanly: %.1f kHz (half period %.1f us)\n",
               f.clock_limit_hz / 1000.0, f.half_period_us);
  std::fprintf(out,
               "  the link sends an exchange again when the port went unwatched for more than %lld %% of a half\n"
               "  clock period (from one status read to the next, unless within two half periods of the read\n"
               "  before the last edge seen, or from the read before the one that sees the clock fall to the\n"
               "  write of the next bit); by the times measured, %.0f %% under this clock that would happen\n"
               "  to at most 1 exchange in %.0f\n",
               PORT_UNWATCHED_PERCENT, PORT_CHECK_MARGIN_PERCENT, 1.0 / PORT_CHECK_CLEAN_SHARE);
  const double bench_khz = PORT_CHECK_BENCH_HZ / 1000.0;
  std::fprintf(out, "at a bench adapter's %.0f kHz: about %.1f exchanges in 100 sent again\n", bench_khz,
               f.bench_resent_percent);
  switch (port_check_judge(f)) {
    case PORT_WILL_DO:
      std::fprintf(out, "verdict: this port will do: it follows a bench adapter (about %.0f kHz) cleanly\n", bench_khz);
      break;
    case PORT_BORDERLINE:
      std::fprintf(out,
                   "verdict: borderline: a bench adapter (about %.0f kHz) works, but some exchanges are sent again,\n"
                   "  so transfers take longer, and a busier moment of the machine brings link failure reports;\n"
                   "  the figures change from run to run: run the check again, and use a built-in port if you can\n",
                   bench_khz);
      break;
    case PORT_TOO_SLOW:
      std::fprintf(out,
                   "verdict: too slow for a bench adapter (about %.0f kHz): most exchanges would fail and the link\n"
                   "  would report failures; a USB serial adapter (125 us to 1 ms an access) cannot follow one;\n"
                   "  use a built-in port\n",
                   bench_khz);
      break;
  }
}

int port_check_run(const char* device, FILE* out) {
  if (!serial_port_open(device)) return STATUS_PORT;
  port_check_figures f = port_check_measure();
  serial_port_close();
  port_check_print(out, device, f);
  return port_check_judge(f) == PORT_WILL_DO ? STATUS_DONE : STATUS_DIFFERS;
}
