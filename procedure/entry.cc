// The program entry: options, the monitor link's backends, the trace.
#include "procedure/entry.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/exit_status.h"
#include "platform/messages.h"
#include "platform/port_check.h"
#include "platform/serial_port.h"
#include "platform/term.h"
#include "platform/term_linux.h"
#include "sim/sim.h"

#ifndef ADJ_VERSION
// The build may set the version; without one, --version prints 0 after the program's name.
#define ADJ_VERSION "0"
#endif

namespace {

// What the command line asked for.
struct run_options {
  const char* device = "/dev/ttyS0";
  const char* trace_path = nullptr;
  const char* sim_state = nullptr;
  double sim_clock_hz = 0.0;  // 0: virtual time
  double sim_latency_us = 0.0;  // what one modem-line access costs in real time
  bool use_sim = false;
  bool port_given = false;
  bool verify = false;     // --verify
  bool no_verify = false;  // --no-verify
  bool quiet = false;
};

// The commands the command line may give, the shared ones first.
std::vector<const batch_command*> command_rows(const program_info& info) {
  // A command's place in this list gives its option code, COMMAND_BASE plus the index. The rows
  // point into the command tables themselves, which lets check_steps recognise a repeated command
  // by comparing addresses.
  std::vector<const batch_command*> rows;
  for (int i = 0; i < batch_shared_command_count; i++) rows.push_back(&batch_shared_commands[i]);
  for (int i = 0; i < info.command_count; i++) rows.push_back(&info.commands[i]);
  return rows;
}

// The ways to the monitor: one row each. A backend opens itself from the
// options and installs itself as the port backend; false (after its own
// one-line message) when it cannot.
struct link_backend {
  // Looks at the options and nothing else. The first row that says yes is opened, and if its open
  // fails the program ends with status 1 instead of trying another row.
  bool (*chosen)(const run_options& o);
  bool (*open)(const program_info& info, const run_options& o);
};

bool serial_chosen(const run_options& o) { return !o.use_sim; }
bool serial_open(const program_info&, const run_options& o) { return serial_port_open(o.device); }

bool sim_chosen(const run_options& o) { return o.use_sim; }
bool sim_open(const program_info& info, const run_options& o) {
  const char* state = o.sim_state ? o.sim_state : info.sim_state_file;
  // Said before the first screen, as for the trace: a state that cannot
  // be kept would otherwise be lost without a word at the end.
  int err = 0;
  if (!sim_state_writable(state, &err)) {
    platform_error(state, "cannot keep the simulated monitor's state: %s", std::strerror(err));
    return false;
  }
  if (!sim_start(info.sim_family, state)) return false;
  sim_set_clock_rate(o.sim_clock_hz);
  // An operator's run pauses as long as a bench does; only the tests ask
  // for pauses that take no time (SIM_PAUSES_ENV set to "virtual").
  const char* pauses = std::getenv(SIM_PAUSES_ENV);
  sim_set_real_pauses(!pauses || std::strcmp(pauses, "virtual") != 0);
  sim_set_port_latency(o.sim_latency_us);
  return true;
}

// The two tests are exact opposites, so one row fits whatever the options say and the order here
// does not matter. A new backend needs a test that keeps this so.
const link_backend link_backends[] = {
    {sim_chosen, sim_open},
    {serial_chosen, serial_open},
};

void usage(const program_info& info, FILE* out) {
  std::string switches;
  for (int i = 0; i < info.switch_count; i++) switches += std::string(" [--") + info.switches[i].name + "]";
  std::fprintf(out,
               "Usage: %s [--port DEVICE | --sim [--sim-state FILE] [--sim-clock RATE [--sim-port-latency US]]]\n"
               "              [--trace FILE] [--verify | --no-verify]%s [--quiet]\n"
               "              [COMMAND...]\n"
               "       %s --list-ports\n"
               "       %s --check-port [--port DEVICE]\n"
               "%s\n"
               "\n"
               "  -p, --port DEVICE  serial device of the adapter (default /dev/ttyS0)\n"
               "  -l, --list-ports   list the machine's serial devices and exit\n"
               "      --check-port   time the port's modem-line accesses, say how fast an\n"
               "                     adapter it follows cleanly and whether it will do for\n"
               "                     a bench adapter (will do, borderline, too slow; exit\n"
               "                     status 0 only for will do), and exit\n"
               "  -s, --sim          talk to the built-in simulated monitor instead; its\n"
               "                     EEPROM and registers persist in ./%s and\n"
               "                     `monsim` changes its signal and faults while it runs\n"
               "      --sim-state FILE  keep the simulated monitor's state in FILE instead\n"
               "                     (implies --sim; monsim.ctl is read beside it)\n"
               "      --sim-clock RATE  pace the simulated adapter's clock to RATE periods\n"
               "                     a second (10k is a bench adapter; implies --sim)\n"
               "      --sim-port-latency MICROSECONDS  with --sim-clock: every modem-line\n"
               "                     access costs this long while the adapter runs free\n"
               "  -t, --trace FILE   write a readable trace of every frame to FILE\n"
               "      --verify       confirm every read, read every EEPROM write back,\n"
               "                     and after each store or live screen mend any cell\n"
               "                     that changed (the commands below always do,\n"
               "                     unless --no-verify)\n"
               "      --no-verify    commands: the plain frames of the menus, unchecked\n",
               info.name, switches.c_str(), info.name, info.name, info.purpose, info.sim_state_file);
  for (int i = 0; i < info.switch_count; i++)
    std::fprintf(out, "      --%-13s%s\n", info.switches[i].name, info.switches[i].help);
  std::fprintf(out, "\nCommands, run in the order given, instead of the menus:\n");
  for (const batch_command* c : command_rows(info)) {
    std::string left = std::string("--") + c->name + (c->arg ? std::string(" ") + c->arg : "");
    if (left.size() > 14)
      std::fprintf(out, "      %s\n%21s%s\n", left.c_str(), "", c->help);
    else
      std::fprintf(out, "      %-15s%s\n", left.c_str(), c->help);
  }
  std::fprintf(out,
               "  -q, --quiet        no progress line, only the error messages\n"
               "\n"
               "  -h, --help         show this help and exit\n"
               "  -V, --version      show the version and exit\n"
               "\n"
               "Data files (vsrintp.dat, menuptr.usp, images, ...) are read from and\n"
               "written to the current directory.\n"
               "\n"
               "Exit status:\n");
  for (const exit_status_line& l : EXIT_STATUS_LINES) std::fprintf(out, "  %d  %s\n", l.status, l.meaning);
  std::fprintf(out, "A signal ends the program by that signal. See %s(1).\n", info.name);
}

FILE* trace_file = nullptr;

// The link lets go of the stream before it is closed, so that no later frame is written to a
// closed file. Clearing the pointer makes a second call harmless, as is a call when no trace was
// asked for.
void close_trace() {
  link_trace(nullptr);
  if (trace_file) std::fclose(trace_file);
  trace_file = nullptr;
}

// Option codes of the program's own switches start here, those of the
// commands after them.
constexpr int SWITCH_BASE = 0x100;
// Both bases lie above the character codes used for the other options, so the three kinds cannot
// be confused. There is room for 256 switches before their codes would reach the first command.
constexpr int COMMAND_BASE = 0x200;

// A wrong command line: one line saying what is wrong, one pointing at
// --help; status 2.
__attribute__((format(printf, 2, 3))) int usage_error(const program_info& info, const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", info.name, line, info.name);
  return STATUS_USAGE;
}

// What getopt found wrong with argument `index`.
int option_error(const program_info& info, char** argv, int index, int code) {
  const char* arg = argv[index];
  // This code comes back instead of '?' because the short option string in program_main starts
  // with a colon.
  if (code == ':') return usage_error(info, "option '%s' needs an argument", arg);
  if (arg[0] == '-' && arg[1] == '-') return usage_error(info, "unrecognized option '%s'", arg);
  // Short options can be joined, so the argument as a whole does not tell which letter is wrong:
  // for "-qx" getopt leaves 'x' in optopt, and that is what gets named.
  return usage_error(info, "invalid option -- '%c'", optopt ? optopt : '?');
}

// Every command's argument, no command given again where that makes no
// sense, and an image on standard output as its only output, before
// anything is sent; status 2 for the first that is not.
int check_steps(const program_info& info, const std::vector<batch_step>& steps) {
  bool stream_taken[2] = {false, false};
  const batch_step* image_out = nullptr;
  for (const batch_step& s : steps)
    if (s.command->dash_stream == 1 && s.arg && std::strcmp(s.arg, "-") == 0) image_out = &s;
  for (std::size_t i = 0; i < steps.size(); i++) {
    const batch_command& c = *steps[i].command;
    const char* arg = steps[i].arg;
    char why[160] = "";
    if (c.check && !c.check(arg, why, sizeof why)) return usage_error(info, "--%s: '%s': %s", c.name, arg, why);
    if (arg && c.dash_stream >= 0 && std::strcmp(arg, "-") == 0) {
      if (stream_taken[c.dash_stream])
        return usage_error(info, "--%s -: standard %s serves one command only", c.name,
                           c.dash_stream == 0 ? "input" : "output");
      stream_taken[c.dash_stream] = true;
    }
    if (image_out && &steps[i] != image_out && batch_step_prints(steps[i]))
      return usage_error(info, "--%s -: standard output carries its data alone; --%s may not write there too",
                         image_out->command->name, c.name);
    if (c.repeatable) continue;
    for (std::size_t j = 0; j < i; j++) {
      if (steps[j].command != &c) continue;
      if (!arg || std::strcmp(arg, steps[j].arg) == 0) return usage_error(info, "--%s given twice", c.name);
    }
  }
  return 0;
}

// Whether standard output was closed when the program started (it is
// then open on /dev/null).
bool stdout_was_closed = false;

// What --NAME SUFFIX would print has nowhere to go.
int stdout_closed_refusal(const char* name, const char* suffix = "") {
  platform_error("standard output", "closed when the program started; --%s%s has nowhere to write", name, suffix);
  return STATUS_FILE;
}

// The status of a run that only printed (--help, --list-ports, ...): what
// it printed must have been written, to a standard output that was open.
int printed(int status, const char* name) {
  if (stdout_was_closed) return stdout_closed_refusal(name);
  return batch_stdout_written() ? status : STATUS_FILE;
}

// Descriptors 0, 1 and 2 that are closed when the program starts are
// opened on /dev/null, so that no file the program opens takes their
// place (a trace would otherwise receive what goes to standard output).
// Notes in stdout_was_closed whether standard output was one of them.
void open_closed_std_streams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_was_closed = true;
    int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

}  // namespace

int program_main(int argc, char** argv, const program_info& info) {
  std::vector<option> options = {
      {"port", required_argument, nullptr, 'p'}, {"sim", no_argument, nullptr, 's'},
      {"trace", required_argument, nullptr, 't'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},    {"sim-state", required_argument, nullptr, 'S'},
      {"list-ports", no_argument, nullptr, 'l'},  {"sim-clock", required_argument, nullptr, 'C'},
      {"verify", no_argument, nullptr, 'v'},     {"check-port", no_argument, nullptr, 'k'},
      {"sim-port-latency", required_argument, nullptr, 'L'}, {"no-verify", no_argument, nullptr, 'N'},
  };
  for (int i = 0; i < info.switch_count; i++)
    options.push_back({info.switches[i].name, no_argument, nullptr, SWITCH_BASE + i});
  const std::vector<const batch_command*> rows = command_rows(info);
  for (std::size_t i = 0; i < rows.size(); i++)
    options.push_back({rows[i]->name, rows[i]->arg ? required_argument : no_argument, nullptr,
                       COMMAND_BASE + static_cast<int>(i)});
  options.push_back({"quiet", no_argument, nullptr, 'q'});
  options.push_back({nullptr, 0, nullptr, 0});
  std::vector<batch_step> steps;

  open_closed_std_streams();
  platform_set_program_name(info.name);
  batch_set_program({info.image, info.info_snapshot, info.backup});
  // A write past the file-size limit fails (and is reported) instead of
  // killing the program, before the first file is written.
  std::signal(SIGXFSZ, SIG_IGN);
  run_options o;
  bool list_ports = false;
  bool check_port = false;
  opterr = 0;
  for (;;) {
    int index = optind;
    int c = getopt_long(argc, argv, ":p:st:hVlq", options.data(), nullptr);
    if (c == -1) break;
    if (c == '?' || c == ':') return option_error(info, argv, index < argc ? index : argc - 1, c);
    if (c >= SWITCH_BASE && c < SWITCH_BASE + info.switch_count) {
      *info.switches[c - SWITCH_BASE].value = true;
      continue;
    }
    if (c >= COMMAND_BASE && c < COMMAND_BASE + static_cast<int>(rows.size())) {
      steps.push_back({rows[c - COMMAND_BASE], optarg});
      continue;
    }
    switch (c) {
      case 'p': o.device = optarg; o.port_given = true; break;
      case 's': o.use_sim = true; break;
      case 'S': o.use_sim = true; o.sim_state = optarg; break;
      case 't': o.trace_path = optarg; break;
      case 'v': o.verify = true; break;
      case 'N': o.no_verify = true; break;
      case 'q': o.quiet = true; break;
      case 'h': usage(info, stdout); return printed(STATUS_DONE, "help");
      case 'V': std::printf("%s %s\n", info.name, ADJ_VERSION); return printed(STATUS_DONE, "version");
      case 'l': list_ports = true; break;
      case 'k': check_port = true; break;
      case 'L':
        if (!sim_parse_latency(optarg, &o.sim_latency_us))
          return usage_error(info, "--sim-port-latency: '%s' is no time in microseconds (0 to %.0f)", optarg,
                             SIM_LATENCY_MAX_US);
        o.use_sim = true;
        break;
      case 'C':
        if (!sim_parse_rate(optarg, &o.sim_clock_hz))
          return usage_error(info, "--sim-clock: '%s' is no clock rate (10k, 9600, 1.2M; 100 Hz to 10 MHz)", optarg);
        o.use_sim = true;
        break;
      default: return usage_error(info, "option '%s' not understood", argv[index]);
    }
  }
  if (optind < argc) return usage_error(info, "unexpected argument '%s'", argv[optind]);
  if (o.use_sim && o.port_given) return usage_error(info, "--port and --sim exclude each other");
  if (o.verify && o.no_verify) return usage_error(info, "--verify and --no-verify exclude each other");
  if (int status = check_steps(info, steps)) return status;
  if (o.sim_latency_us > 0.0 && o.sim_clock_hz == 0.0)
    return usage_error(info, "--sim-port-latency needs --sim-clock: a simulated adapter in virtual time waits for the program");
  if (check_port && list_ports) return usage_error(info, "--check-port and --list-ports exclude each other");
  if (check_port && !steps.empty()) return usage_error(info, "--check-port runs alone; give the commands in a run of their own");
  if (list_ports && !steps.empty()) return usage_error(info, "--list-ports runs alone; give the commands in a run of their own");
  if (check_port && o.use_sim) return usage_error(info, "--check-port checks a serial port; --sim excludes it");
  if (check_port) {
    // Refused before the port check touches the lines.
    if (stdout_was_closed) return stdout_closed_refusal("check-port");
    return printed(port_check_run(o.device, stdout), "check-port");
  }
  if (list_ports) {
    if (serial_list_ports(stdout) == 0) std::printf("no serial devices found\n");
    return printed(STATUS_DONE, "list-ports");
  }
  // A command's output would go nowhere: refused before anything is sent.
  for (const batch_step& s : steps) {
    if (stdout_was_closed && batch_step_prints(s))
      return stdout_closed_refusal(s.command->name, s.command->prints ? "" : " -");
  }

  if (o.trace_path) {
    trace_file = std::fopen(o.trace_path, "a");
    if (!trace_file) {
      platform_error(o.trace_path, "cannot open the trace file: %s", std::strerror(errno));
      return STATUS_FILE;
    }
    std::setvbuf(trace_file, nullptr, _IOLBF, 0);
    link_trace(trace_file);
  }

  link_set_backoff_unit(info.backoff_unit);
  // Commands check what they write, as a device programmer does; the
  // menus keep the stations' frames unless asked.
  const bool verify = steps.empty() ? o.verify : !o.no_verify;
  if (verify) link_verify_all(info.write_checks, info.write_check_count, info.measured_reads, info.measured_read_count);
  for (const link_backend& b : link_backends) {
    if (!b.chosen(o)) continue;
    if (!b.open(info, o)) {
      close_trace();
      return STATUS_PORT;
    }
    break;
  }

  if (!steps.empty()) {
    term_at_end(close_trace);
    batch_run(steps.data(), static_cast<int>(steps.size()), o.quiet);
  }
  term_linux_start();
  term_at_end(close_trace);
  info.run();
  term_end(STATUS_DONE);
}
