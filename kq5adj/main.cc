// kq5adj: entry, command line, and the choice of monitor link.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kq5adj.h"
#include "platform/serial_port.h"
#include "platform/term_linux.h"
#include "sim/sim.h"

#ifndef ADJ_VERSION
#define ADJ_VERSION "0"
#endif

namespace {

const char SIM_STATE_FILE[] = "kq5sim.txt";

void usage(FILE* out) {
  std::fprintf(out,
               "Usage: kq5adj [--port DEVICE | --sim [--sim-state FILE]] [--trace FILE]\n"
               "Align a KQ5 chassis monitor through the adapter on a serial port's modem lines.\n"
               "\n"
               "  -p, --port DEVICE  serial device of the adapter (default /dev/ttyS0)\n"
               "  -s, --sim          talk to the built-in simulated monitor instead; its\n"
               "                     EEPROM and registers persist in ./%s and\n"
               "                     `monsim` changes its signal and faults while it runs\n"
               "      --sim-state FILE  keep the simulated monitor's state in FILE instead\n"
               "                     (implies --sim; monsim.ctl is read beside it)\n"
               "  -t, --trace FILE   write a readable trace of every frame to FILE\n"
               "  -h, --help         show this help and exit\n"
               "  -V, --version      show the version and exit\n"
               "\n"
               "Data files (vsrintp.dat, menuptr.usp, images, ...) are read from and\n"
               "written to the current directory. See kq5adj(1).\n",
               SIM_STATE_FILE);
}

FILE* trace_file = nullptr;

void close_trace() {
  link_trace(nullptr);
  if (trace_file) std::fclose(trace_file);
  trace_file = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  static const option options[] = {
      {"port", required_argument, nullptr, 'p'}, {"sim", no_argument, nullptr, 's'},
      {"trace", required_argument, nullptr, 't'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},    {"sim-state", required_argument, nullptr, 'S'},
      {nullptr, 0, nullptr, 0},
  };
  const char* device = "/dev/ttyS0";
  const char* trace_path = nullptr;
  const char* sim_state = SIM_STATE_FILE;
  bool use_sim = false;
  bool port_given = false;
  for (;;) {
    int c = getopt_long(argc, argv, "p:st:hV", options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'p': device = optarg; port_given = true; break;
      case 's': use_sim = true; break;
      case 'S': use_sim = true; sim_state = optarg; break;
      case 't': trace_path = optarg; break;
      case 'h': usage(stdout); return 0;
      case 'V': std::printf("kq5adj %s\n", ADJ_VERSION); return 0;
      default: usage(stderr); return 2;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "kq5adj: unexpected argument '%s'\n", argv[optind]);
    usage(stderr);
    return 2;
  }
  if (use_sim && port_given) {
    std::fprintf(stderr, "kq5adj: --port and --sim exclude each other\n");
    return 2;
  }

  if (trace_path) {
    trace_file = std::fopen(trace_path, "a");
    if (!trace_file) {
      std::fprintf(stderr, "kq5adj: cannot open trace file %s: %s\n", trace_path, std::strerror(errno));
      return 1;
    }
    std::setvbuf(trace_file, nullptr, _IOLBF, 0);
    link_trace(trace_file);
  }

  if (use_sim) {
    sim_start(SIM_KQ5, sim_state);
  } else if (!serial_port_open(device)) {
    close_trace();
    return 1;
  }

  term_linux_start();
  term_at_end(close_trace);
  main_menu();
  term_end(0);
}
