// The program entry: options, the monitor link's backends, the trace.
#include "procedure/entry.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/serial_port.h"
#include "platform/term.h"
#include "platform/term_linux.h"
#include "sim/sim.h"

#ifndef ADJ_VERSION
#define ADJ_VERSION "0"
#endif

namespace {

// What the command line asked for.
struct run_options {
  const char* device = "/dev/ttyS0";
  const char* trace_path = nullptr;
  const char* sim_state = nullptr;
  bool use_sim = false;
  bool port_given = false;
  bool verify = false;
};

// The ways to the monitor: one row each. A backend opens itself from the
// options and installs itself as the port backend; false (after its own
// one-line message) when it cannot.
struct link_backend {
  bool (*chosen)(const run_options& o);
  bool (*open)(const program_info& info, const run_options& o);
};

bool serial_chosen(const run_options& o) { return !o.use_sim; }
bool serial_open(const program_info&, const run_options& o) { return serial_port_open(o.device); }

bool sim_chosen(const run_options& o) { return o.use_sim; }
bool sim_open(const program_info& info, const run_options& o) {
  sim_start(info.sim_family, o.sim_state ? o.sim_state : info.sim_state_file);
  return true;
}

const link_backend link_backends[] = {
    {sim_chosen, sim_open},
    {serial_chosen, serial_open},
};

void usage(const program_info& info, FILE* out) {
  std::fprintf(out,
               "Usage: %s [--port DEVICE | --sim [--sim-state FILE]] [--trace FILE] [--verify]%s\n"
               "%s\n"
               "\n"
               "  -p, --port DEVICE  serial device of the adapter (default /dev/ttyS0)\n"
               "  -s, --sim          talk to the built-in simulated monitor instead; its\n"
               "                     EEPROM and registers persist in ./%s and\n"
               "                     `monsim` changes its signal and faults while it runs\n"
               "      --sim-state FILE  keep the simulated monitor's state in FILE instead\n"
               "                     (implies --sim; monsim.ctl is read beside it)\n"
               "  -t, --trace FILE   write a readable trace of every frame to FILE\n"
               "      --verify       read every EEPROM write back and write it again\n"
               "                     until the monitor holds it\n",
               info.name, info.switch_count ? " [switches]" : "", info.purpose, info.sim_state_file);
  for (int i = 0; i < info.switch_count; i++)
    std::fprintf(out, "      --%-15s%s\n", info.switches[i].name, info.switches[i].help);
  std::fprintf(out,
               "  -h, --help         show this help and exit\n"
               "  -V, --version      show the version and exit\n"
               "\n"
               "Data files (vsrintp.dat, menuptr.usp, images, ...) are read from and\n"
               "written to the current directory. See %s(1).\n",
               info.name);
}

FILE* trace_file = nullptr;

void close_trace() {
  link_trace(nullptr);
  if (trace_file) std::fclose(trace_file);
  trace_file = nullptr;
}

// Option codes of the program's own switches start here.
constexpr int SWITCH_BASE = 0x100;

}  // namespace

int program_main(int argc, char** argv, const program_info& info) {
  std::vector<option> options = {
      {"port", required_argument, nullptr, 'p'}, {"sim", no_argument, nullptr, 's'},
      {"trace", required_argument, nullptr, 't'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},    {"sim-state", required_argument, nullptr, 'S'},
      {"verify", no_argument, nullptr, 'v'},
  };
  for (int i = 0; i < info.switch_count; i++)
    options.push_back({info.switches[i].name, no_argument, nullptr, SWITCH_BASE + i});
  options.push_back({nullptr, 0, nullptr, 0});

  run_options o;
  for (;;) {
    int c = getopt_long(argc, argv, "p:st:hV", options.data(), nullptr);
    if (c == -1) break;
    if (c >= SWITCH_BASE && c < SWITCH_BASE + info.switch_count) {
      *info.switches[c - SWITCH_BASE].value = true;
      continue;
    }
    switch (c) {
      case 'p': o.device = optarg; o.port_given = true; break;
      case 's': o.use_sim = true; break;
      case 'S': o.use_sim = true; o.sim_state = optarg; break;
      case 't': o.trace_path = optarg; break;
      case 'v': o.verify = true; break;
      case 'h': usage(info, stdout); return 0;
      case 'V': std::printf("%s %s\n", info.name, ADJ_VERSION); return 0;
      default: usage(info, stderr); return 2;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "%s: unexpected argument '%s'\n", info.name, argv[optind]);
    usage(info, stderr);
    return 2;
  }
  if (o.use_sim && o.port_given) {
    std::fprintf(stderr, "%s: --port and --sim exclude each other\n", info.name);
    return 2;
  }

  if (o.trace_path) {
    trace_file = std::fopen(o.trace_path, "a");
    if (!trace_file) {
      std::fprintf(stderr, "%s: cannot open trace file %s: %s\n", info.name, o.trace_path, std::strerror(errno));
      return 1;
    }
    std::setvbuf(trace_file, nullptr, _IOLBF, 0);
    link_trace(trace_file);
  }

  link_set_backoff_unit(info.backoff_unit);
  if (o.verify) link_verify_writes(info.write_checks, info.write_check_count);
  for (const link_backend& b : link_backends) {
    if (!b.chosen(o)) continue;
    if (!b.open(info, o)) {
      close_trace();
      return 1;
    }
    break;
  }

  term_linux_start();
  term_at_end(close_trace);
  info.run();
  term_end(0);
}
