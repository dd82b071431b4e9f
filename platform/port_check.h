// Will this port do? The link only polls the modem lines, so whether a PC
// can follow an adapter depends on how long one status read and one
// control write take on its port. The check times a few thousand of each,
// made the way the link makes them, and works out from the figures the
// fastest adapter clock the link follows cleanly: at which its guard
// against missed clock edges would seldom have to send an exchange again.
#pragma once
#include <cstdio>
#include <vector>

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
  double half_period_us = 0.0;  // the shortest half clock period the link follows cleanly
  double clock_limit_hz = 0.0;  // 1 / (2 x half_period_us)
  // At a bench adapter's clock: the exchanges in a hundred the link would
  // send again.
  double bench_resent_percent = 0.0;
};

// Every stretch the check timed, in nanoseconds, as the link's guard
// holds them against the adapter's half clock period: from one status
// read to the next (for the read after a bit's write, at most half the
// time from the read before the one that saw the clock fall: the next two
// edges cannot both have come by then), and from the read before the one
// that sees the clock fall to the end of the write of the next bit.
struct port_check_samples {
  std::vector<long long> reads;
  std::vector<long long> writes;  // read before + read + write
};

// Bytes clocked out and in, as far as the link's accesses go, while the
// check times them; with PORT_CHECK_READS_PER_HALF status reads in each
// half clock period and one control write per bit.
constexpr int PORT_CHECK_BYTES = 400;
constexpr int PORT_CHECK_READS_PER_HALF = 4;

// A READDATA exchange, the link's commonest: 3 bytes out and 4 in, 16
// half clock periods each, with a control write for each bit out.
constexpr int PORT_CHECK_EXCHANGE_HALVES = 7 * 16;
constexpr int PORT_CHECK_EXCHANGE_WRITES = 3 * 8;
// "Cleanly": the share of exchanges sent again that the limit allows.
constexpr double PORT_CHECK_CLEAN_SHARE = 0.01;  // 1 in 100
// The link does more between two accesses than the check (it keeps its
// guard, counts its waits), and the port's tail moves from run to run: the
// limit is this share below the clock at which the stretches measured
// would just fit. port_bench measures how well it holds.
constexpr double PORT_CHECK_MARGIN_PERCENT = 20.0;
// Beyond this share sent again at a bench adapter's clock the port is
// too slow: more exchanges fail than go through.
constexpr double PORT_CHECK_LOST_SHARE = 0.5;

// The share of exchanges the guard would send again at a half period of
// half_us, by the stretches measured: an exchange is sent again when any
// of its stretches exceeds the guard's share of the half period; it holds
// as many status reads as fit in its half periods at the median read
// time, and PORT_CHECK_EXCHANGE_WRITES writes.
double port_check_resent_share(const port_check_samples& s, double half_us);
// Sets the limit (the fastest clock at which at most
// PORT_CHECK_CLEAN_SHARE of the exchanges are sent again) and the share
// sent again at a bench adapter's clock.
void port_check_limit(port_check_figures& f, const port_check_samples& s);

// Times the accesses on the installed port backend and works out the
// limit. Nothing goes to the adapter: RTS stays high throughout, so no
// byte is announced, and the timed control writes change DTR instead (the
// driver only reaches the hardware for a write that changes a line). DTR
// is left clear, as the link keeps it.
port_check_figures port_check_measure(int bytes = PORT_CHECK_BYTES);

// A bench adapter's clock, which the verdict measures the port against.
constexpr double PORT_CHECK_BENCH_HZ = 10000.0;

// The verdict against a bench adapter.
enum port_check_verdict { PORT_WILL_DO, PORT_BORDERLINE, PORT_TOO_SLOW };
port_check_verdict port_check_judge(const port_check_figures& f);

// Prints the figures, how the limit follows from them and the verdict
// for `device`.
void port_check_print(FILE* out, const char* device, const port_check_figures& f);

// --check-port: opens and takes the device as a run does, measures and
// prints. STATUS_DONE only for a port that will do, STATUS_DIFFERS for
// one that is borderline or too slow; STATUS_PORT after the usual
// one-line message when it cannot be used (missing, in use, no modem
// lines).
int port_check_run(const char* device, FILE* out);
