// port_bench: how fast an adapter clock the link really follows through a
// slow port, against what the port check predicts. The simulated port is
// given a latency (what --check-port measured on a real one); the port
// check times that simulated port and predicts the limit; then the
// adapter's clock is stepped up, each step a fresh simulated monitor
// asked for EXCHANGES words with READDATA. A try fails at the link's first
// failure (a byte not taken, a reply timed out or with a wrong checksum),
// as its trace shows, or at a wrong word; a rate passes when one of its
// tries goes through. The machine itself stalls now and then (a stall
// longer than the slack in a half clock period spoils a bit at any rate),
// so the stepping goes on until several rates in a row have failed, and
// the limit is the highest rate that passed.
//
//   port_bench [LATENCY_US [EXCHANGES]]     (defaults 20 and 200)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/link.h"
#include "platform/port_check.h"
#include "sim/sim.h"

namespace {

constexpr double STEP = 1.05;       // each rate 5 % above the last
constexpr double START = 0.25;      // the first rate, as a share of the prediction
constexpr int TRIES = 5;            // a rate fails when every try fails
constexpr int FAILED_IN_A_ROW = 3;  // the stepping ends after so many failed rates
constexpr int STEP_TIMEOUT_MS = 60000;

// The child: EXCHANGES READDATA exchanges at `hz`, every one traced to
// `trace_fd`. Exit 0 when every word came back right with no frame sent
// twice.
[[noreturn]] void exchanges_at(double hz, double latency_us, long exchanges, int trace_fd) {
  FILE* trace = fdopen(trace_fd, "w");
  if (!trace) std::_Exit(2);
  link_trace(trace);
  sim_set_clock_rate(hz);
  sim_set_port_latency(latency_us);
  sim_start(SIM_KQ5, nullptr);
  for (long i = 0; i < exchanges; ++i) {
    uint16_t value = 0;
    const uint16_t address = static_cast<uint16_t>(i & 0xFF);
    readdata(0x51, address, &value);
    if (value != sim_mon().ee[address]) {
      std::fprintf(trace, "word %03x read as %04x\n", address, value);
      std::_Exit(1);
    }
  }
  bool clean = sim_mon().to_monitor.size() == static_cast<std::size_t>(exchanges) * 3;
  std::_Exit(clean ? 0 : 1);
}

// One try at `hz`: true when all exchanges went through without a
// failure; otherwise *why says what failed first.
bool try_rate(double hz, double latency_us, long exchanges, std::string* why) {
  int fds[2];
  if (pipe(fds) != 0) {
    *why = "no pipe";
    return false;
  }
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // The link's reports and prompt would go to the terminal.
    FILE* null_out = std::freopen("/dev/null", "w", stdout);
    FILE* null_in = std::freopen("/dev/null", "r", stdin);
    (void)null_out;
    (void)null_in;
    exchanges_at(hz, latency_us, exchanges, fds[1]);
  }
  close(fds[1]);
  std::string pending;
  bool failed = false;
  long lines = 0;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, STEP_TIMEOUT_MS) <= 0) {
      *why = "no end within a minute";
      failed = true;
      break;
    }
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t eol;
    while (!failed && (eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      ++lines;
      // A good exchange is traced as "read  51 aa -> ... = vvvv".
      if (line.find(" -> ") == std::string::npos) {
        *why = "exchange " + std::to_string(lines) + ": " + line;
        failed = true;
      }
    }
    if (failed) break;
  }
  if (failed) kill(child, SIGKILL);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!failed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    *why = "a frame went out twice";
    failed = true;
  }
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  double latency_us = argc > 1 ? std::atof(argv[1]) : 20.0;
  long exchanges = argc > 2 ? std::atol(argv[2]) : 200;
  if (!(latency_us > 0.0) || latency_us > SIM_LATENCY_MAX_US || exchanges <= 0) {
    std::fprintf(stderr, "usage: port_bench [LATENCY_US [EXCHANGES]]\n");
    return 2;
  }

  // The port check on the simulated port, its adapter idle.
  sim_set_clock_rate(PORT_CHECK_BENCH_HZ);
  sim_set_port_latency(latency_us);
  sim_start(SIM_KQ5, nullptr);
  port_check_figures f = port_check_measure();
  sim_stop();
  std::printf("simulated port, %.1f us a modem-line access:\n", latency_us);
  std::printf("  status read   median %.1f us, 99%% %.1f us; control write median %.1f us, 99%% %.1f us\n",
              f.read_receiving.median_us, std::max(f.read_sending.p99_us, f.read_receiving.p99_us),
              f.write.median_us, f.write.p99_us);
  std::printf("  predicted limit (port check)   %.0f Hz\n\n", f.clock_limit_hz);

  std::printf("%10s  %ld READDATA exchanges\n", "clock Hz", exchanges);
  double highest = 0.0;
  int failed = 0;
  for (double hz = f.clock_limit_hz * START; hz <= SIM_CLOCK_MAX_HZ && failed < FAILED_IN_A_ROW; hz *= STEP) {
    std::string why;
    bool ok = false;
    int t = 0;
    while (t < TRIES && !ok) {
      ++t;
      ok = try_rate(hz, latency_us, exchanges, &why);
    }
    if (ok) {
      std::printf("%10.0f  all through (try %d)\n", hz, t);
      highest = hz;
      failed = 0;
    } else {
      std::printf("%10.0f  failed %d tries, the last: %s\n", hz, t, why.c_str());
      ++failed;
    }
  }
  std::printf("\nmeasured limit                 %.0f Hz  (highest rate with no failure in %ld exchanges)\n", highest,
              exchanges);
  std::printf("predicted limit                %.0f Hz\n", f.clock_limit_hz);
  std::printf("measured / predicted           %.2f\n", f.clock_limit_hz > 0 ? highest / f.clock_limit_hz : 0.0);
  return 0;
}
