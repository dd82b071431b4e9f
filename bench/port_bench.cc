// port_bench: how fast an adapter clock the link really follows through a
// slow port, against what the port check predicts. The simulated port is
// given a latency (what --check-port measured on a real one); the port
// check times that simulated port and predicts the limit; then the
// adapter's clock is stepped up, each try a fresh simulated monitor asked
// for EXCHANGES words with READDATA. An exchange fails when the link met
// any failure on the way (a byte not taken, a reply timed out or with a
// wrong checksum), as its trace shows; a try is clean when none failed
// and no word came back wrong.
//
// The machine itself stalls now and then, and a stall longer than the
// slack in a half clock period spoils a bit at any rate. So each rate has
// a few tries, the stepping goes on past the first rate without a clean
// try, and two limits come out: the highest rate with a clean try, and
// the first rate at which more than half the exchanges fail, where the
// link no longer follows the clock at all. Both are printed as shares of
// the prediction, for each latency given.
//
//   port_bench [--exchanges=N] [LATENCY_US...]   (defaults 200; 5 20 50 100)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/port_check.h"
#include "sim/sim.h"

namespace {

constexpr double STEP = 1.1;    // each rate 10 % above the last
constexpr double START = 0.5;   // the first rate, as a share of the prediction
constexpr int TRIES = 3;        // tries at a rate until one is clean
constexpr unsigned STEP_TIMEOUT_S = 120;
constexpr long WARM_SLOW = 10;  // warm-up exchanges through the slow port

// The child: EXCHANGES READDATA exchanges at `hz`, each traced to
// `trace_fd` and followed by a line "= WORD OK|WRONG". An operator prompt
// (eleven failures in one exchange) finds no input and ends the child.
[[noreturn]] void exchanges_at(double hz, double latency_us, long exchanges, int trace_fd) {
  FILE* trace = fdopen(trace_fd, "w");
  if (!trace) std::_Exit(2);
  std::setvbuf(trace, nullptr, _IOLBF, 0);
  // A warm-up first, untraced: the fresh process's first touches of its
  // memory (copied on write after the fork, the simulator's logs growing)
  // and of the slow port's code would otherwise stall the first
  // exchanges. As many exchanges in virtual time, then a few through the
  // slow port at half the rate.
  sim_set_clock_rate(0);
  sim_start(SIM_KQ5, nullptr);
  for (long i = 0; i < exchanges; ++i) {
    uint16_t value = 0;
    readdata(0x51, static_cast<uint16_t>(i & 0xFF), &value);
  }
  sim_set_clock_rate(hz / 2);
  sim_set_port_latency(latency_us);
  for (long i = 0; i < WARM_SLOW; ++i) {
    uint16_t value = 0;
    readdata(0x51, static_cast<uint16_t>(i & 0xFF), &value);
  }
  sim_mon().to_monitor.clear();
  sim_mon().to_pc.clear();
  sim_mon().rts_bits.clear();
  sim_mon().frames.clear();
  link_trace(trace);
  sim_set_clock_rate(hz);
  sim_set_port_latency(latency_us);
  for (long i = 0; i < exchanges; ++i) {
    uint16_t value = 0;
    const uint16_t address = static_cast<uint16_t>(i & 0xFF);
    readdata(0x51, address, &value);
    std::fprintf(trace, "= %03x %s\n", address, value == sim_mon().ee[address] ? "OK" : "WRONG");
  }
  std::_Exit(0);
}

struct try_result {
  long failed = 0;    // exchanges that met a failure, or did not end
  long wrong = 0;     // words read wrong
  std::string first;  // the first failure the trace shows
};

// One try at `hz`. The child traces into a temporary file that is read
// once it has ended: a parent woken by every line could be run on the
// child's processor and stall it in the middle of a bit.
try_result try_rate(double hz, double latency_us, long exchanges) {
  try_result r;
  FILE* log = std::tmpfile();
  if (!log) {
    r.failed = exchanges;
    r.first = "no temporary file";
    return r;
  }
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    // The link's reports and prompt, and the end at the prompt, would go
    // to the terminal.
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr) ||
        !std::freopen("/dev/null", "r", stdin))
      std::_Exit(2);
    alarm(STEP_TIMEOUT_S);
    exchanges_at(hz, latency_us, exchanges, dup(fileno(log)));
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) r.first = "no end within two minutes";
  std::rewind(log);
  long ended = 0;
  bool failing = false;  // the exchange under way has met a failure
  char buf[512];
  while (std::fgets(buf, sizeof buf, log)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.rfind("= ", 0) == 0) {
      ++ended;
      r.failed += failing;
      r.wrong += line.ends_with("WRONG");
      failing = false;
    } else if (line.find(" -> ") == std::string::npos) {
      // A good exchange is traced as "read  51 aa -> ... = vvvv".
      if (r.first.empty()) r.first = "exchange " + std::to_string(ended + 1) + ": " + line;
      failing = true;
    }
  }
  std::fclose(log);
  r.failed += exchanges - ended;
  return r;
}


struct latency_result {
  double latency_us, predicted, clean, lost;
};

// The port check on the simulated port, then the clock stepped up from
// START of its prediction until the link no longer follows.
latency_result sweep(double latency_us, long exchanges) {
  sim_set_clock_rate(PORT_CHECK_BENCH_HZ);
  sim_set_port_latency(latency_us);
  sim_start(SIM_KQ5, nullptr);
  port_check_figures f = port_check_measure();
  sim_stop();
  std::printf("simulated port, %.1f us a modem-line access:\n", latency_us);
  std::printf("  status read   median %.1f us, 99%% %.1f us, longest %.1f us\n", f.read_receiving.median_us,
              std::max(f.read_sending.p99_us, f.read_receiving.p99_us),
              std::max(f.read_sending.longest_us, f.read_receiving.longest_us));
  std::printf("  control write median %.1f us, 99%% %.1f us, longest %.1f us\n", f.write.median_us, f.write.p99_us,
              f.write.longest_us);
  std::printf("  predicted limit (port check)   %.0f Hz\n\n", f.clock_limit_hz);

  std::printf("%10s  %5s  %s\n", "clock Hz", "tries", "exchanges failed in the last try, the first failure");
  double clean_limit = 0.0, lost_at = 0.0;
  for (double hz = f.clock_limit_hz * START; hz <= SIM_CLOCK_MAX_HZ && lost_at == 0.0; hz *= STEP) {
    try_result r;
    int t = 0;
    do {
      ++t;
      r = try_rate(hz, latency_us, exchanges);
    } while (t < TRIES && (r.failed > 0 || r.wrong > 0));
    if (r.failed == 0 && r.wrong == 0) {
      std::printf("%10.0f  %5d  none\n", hz, t);
      clean_limit = hz;
    } else {
      std::printf("%10.0f  %5d  %ld of %ld (%ld words wrong); %s\n", hz, t, r.failed, exchanges, r.wrong,
                  r.first.c_str());
      if (2 * r.failed > exchanges) lost_at = hz;
    }
    std::fflush(stdout);
  }
  std::printf("\n");
  return {latency_us, f.clock_limit_hz, clean_limit, lost_at};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> latencies;
  long exchanges = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--exchanges=", 12) == 0) {
      exchanges = std::atol(argv[i] + 12);
      continue;
    }
    latencies.push_back(std::atof(argv[i]));
  }
  if (latencies.empty()) latencies = {5, 20, 50, 100};
  for (double l : latencies) {
    if (!(l > 0.0) || l > SIM_LATENCY_MAX_US || exchanges <= 0) {
      std::fprintf(stderr, "usage: port_bench [--exchanges=N] [LATENCY_US...]\n");
      return 2;
    }
  }
  std::vector<latency_result> results;
  for (double l : latencies) results.push_back(sweep(l, exchanges));
  std::printf("%10s  %10s  %10s  %17s  %17s\n", "latency us", "predicted", "clean Hz", "clean / predicted",
              "lost / predicted");
  for (const latency_result& r : results) {
    std::printf("%10.0f  %10.0f  %10.0f  %17.2f  %17.2f\n", r.latency_us, r.predicted, r.clean,
                r.predicted > 0 ? r.clean / r.predicted : 0.0, r.predicted > 0 ? r.lost / r.predicted : 0.0);
  }
  return 0;
}
