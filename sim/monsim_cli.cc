// The monsim command: changes the simulated signal generator and the line
// faults of a simulator running in another terminal, by rewriting the
// control file beside its state file (see control_file.h), and shows what
// that simulator has in effect, from the state file it keeps.
#include "sim/monsim_cli.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/control_file.h"
#include "sim/sim.h"
#include "sim/sim_internal.h"
#include "sim/text_scan.h"

#ifndef ADJ_VERSION
// Used when the build defines no version of its own; --version then prints "monsim 0".
#define ADJ_VERSION "0"
#endif

namespace {

// The ranges in this text are typed out by hand. They must agree with FH_MIN_KHZ and its
// companions, JITTER_MAX, CONTROL_COUNT_MAX, SIM_STALL_MAX_US and the limits in sim_parse_rate, or
// the help promises values that the checks refuse.
const char* const HELP =
    "Usage: monsim [-d DIR | -s FILE] COMMAND [ARGUMENT...]\n"
    "Steer the simulated monitor of a kq5adj or p4nadj that runs with --sim.\n"
    "\n"
    "  signal FH_KHZ FV_HZ [HV]    feed this timing: fH 0 or 10 to 150 kHz, fV 0 or\n"
    "                              20 to 200 Hz (0: no sync that way); HV the sync\n"
    "                              polarities, horizontal then vertical (default --)\n"
    "  off                         no signal\n"
    "  preset N                    feed factory preset N of the running monitor\n"
    "  presets                     list the factory presets of the running monitor\n"
    "  jitter N [SEED]             spread every period count by up to +-N (0 to 1000,\n"
    "                              0 off); the same SEED gives the same spread\n"
    "  fault unplugged on|off      adapter unplugged: no clock at all\n"
    "  fault dsr normal|low|high   DSR stuck low or high\n"
    "  fault flip-to-monitor RATE  chance that a bit to the monitor flips (0 to 1)\n"
    "  fault flip-to-pc RATE       chance that a bit to the PC flips (0 to 1)\n"
    "  fault bad-checksum on|off   replies carry a wrong checksum\n"
    "  fault answer-limit N|off    the monitor stops answering after N more frames\n"
    "  fault silent N              the monitor ignores the next N frames\n"
    "  fault stall RATE US|off     chance (0 to 1) that a modem-line access of the\n"
    "                              program takes US microseconds longer (0 to\n"
    "                              1000000), as if the program had been held up\n"
    "  fault ee-rw-error on|off    the monitor reports an EEPROM read/write error\n"
    "  fault ee-check-error on|off the monitor reports a failed power-on EEPROM check\n"
    "  fault clear                 all faults off\n"
    "  clock RATE                  run the adapter's clock at RATE periods a second\n"
    "                              (10k, 9600, 1.2M; 100 Hz to 10 MHz), or 0: as fast\n"
    "                              as the program goes (virtual time)\n"
    "  show                        what the simulator has in effect, and what is given\n"
    "\n"
    "  -d, --dir DIR       the directory the program runs in (default: this one)\n"
    "  -s, --state FILE    the state file the program was given with --sim-state\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "The running monitor is the one whose state file (kq5sim.txt or p4nsim.txt\n"
    "in DIR, or FILE) names a process that runs; settings go to monsim.ctl\n"
    "beside it. See monsim(1).\n";

// Shown when a fault name is not recognised. A new fault needs its name here and in fault_known, a
// check in set_fault and an off value in clear_faults.
const char* const FAULTS = "unplugged, dsr, flip-to-monitor, flip-to-pc, bad-checksum, answer-limit, silent, "
                           "stall, ee-rw-error, ee-check-error, clear";

// The timings a signal generator feeds: 0 (no sync that way) or these.
constexpr double FH_MIN_KHZ = 10.0, FH_MAX_KHZ = 150.0;
constexpr double FV_MIN_HZ = 20.0, FV_MAX_HZ = 200.0;

// Zero passes whatever the bounds, since it stands for a missing sync: fH 0 is accepted, 5 is
// refused, 10 and 150 are accepted. A NaN fails all three comparisons and is refused too.
bool in_range(double v, double lo, double hi) { return v == 0.0 || (v >= lo && v <= hi); }

// Exit statuses.
constexpr int OK = 0, FAILED = 1, USAGE = 2;

// What one run knows, filled in stages by monsim_run: the streams, then the options, then the
// resolved directory and control path, and last the monitor that look_at picks. The fields after
// `found` mean something only when it is true.
struct cli {
  FILE* out;
  FILE* err;
  std::string dir = ".";
  std::string state_path;  // -s FILE, or the state file found in dir
  bool state_given = false;
  std::string control_path;
  // The state file found.
  bool found = false;
  int family = 0;
  bool running = false;
  long pid = 0;
  // The change count the state file reports as applied. monsim_run numbers new changes from it,
  // and show marks entries above it as not seen yet.
  long long applied = 0;
  // Kept whole, so that show prints the "now" lines of the very text the monitor was chosen by,
  // without reading the file again.
  std::string state_text;
  time_t state_mtime = 0;
};

// `format` holds one %s for `name`.
int usage_error(cli& c, const char* format, const char* name) {
  std::fputs("monsim: ", c.err);
  std::fprintf(c.err, format, name);
  std::fputs("\nTry 'monsim --help'.\n", c.err);
  return USAGE;
}

int arguments_error(cli& c, const char* command, const char* shape) {
  std::fprintf(c.err, "monsim: %s takes %s\nTry 'monsim --help'.\n", command, shape);
  return USAGE;
}

// Formats with a single %s use `a` alone; printf ignores the spare argument, which is why `b` may
// be left empty. Unlike the other usage messages this one does not point to --help, as the message
// itself gives the accepted values.
int value_error(cli& c, const char* format, const char* a, const char* b = "") {
  std::fputs("monsim: ", c.err);
  std::fprintf(c.err, format, a, b);
  std::fputc('\n', c.err);
  return USAGE;
}

// The error number comes in as an argument because not every caller has it in errno: a path that
// is no directory is reported with ENOTDIR, though stat succeeded.
int system_error(cli& c, const std::string& path, int e) {
  std::fprintf(c.err, "monsim: %s: %s\n", path.c_str(), std::strerror(e));
  return FAILED;
}

// Signal 0 delivers nothing and only asks whether the process exists. EPERM also means it exists,
// but under another user. The test for pid > 0 must come first, since kill takes 0 and negative
// numbers as process groups.
bool process_runs(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Takes the monitor of one state file, if there is one that can be read
// and it is a better choice than the one found so far: a running monitor
// wins over one that has ended, otherwise the newer file.
void look_at(cli& c, const std::string& path) {
  std::string text;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !sim_read_small_file(path.c_str(), text)) return;
  sim_state_image image;
  // The parse result is not looked at: a text that yields no family is passed over below, and one
  // with a few odd lines can still name its monitor.
  sim_state_parse(text.data(), text.size(), image, nullptr);
  if (!image.family) return;
  bool runs = process_runs(image.pid);
  // As numbers, c.running > runs holds only when the one found runs and this one does not.
  // Example: an ended monitor with time 200 is found, then a running one with time 100; 0 > 1 and
  // 0 == 1 both fail, so the running one replaces it. Equal times keep the one found first.
  if (c.found && (c.running > runs || (c.running == runs && c.state_mtime >= st.st_mtime))) return;
  c.found = true;
  c.state_path = path;
  c.family = image.family;
  c.pid = image.pid;
  c.running = runs;
  c.applied = image.applied;
  c.state_text = text;
  c.state_mtime = st.st_mtime;
}

void find_monitor(cli& c) {
  // A file given with -s is the only candidate; if it cannot be used, `found` stays false and the
  // default names are not tried.
  if (c.state_given) {
    look_at(c, c.state_path);
    return;
  }
  // The root directory becomes an empty prefix, so the path is "/" plus the name and not "//" plus
  // the name.
  std::string dir = c.dir == "/" ? "" : c.dir;
  look_at(c, dir + "/" + SIM_KQ5_STATE_FILE);
  look_at(c, dir + "/" + SIM_P4N_STATE_FILE);
}

// Any family other than SIM_P4N gets the KQ5 table, so callers pass a family that look_at has
// accepted or one of the two constants.
const sim_preset* family_table(int family, int* count) {
  *count = family == SIM_P4N ? sim_p4n_preset_count : sim_kq5_preset_count;
  return family == SIM_P4N ? sim_p4n_presets : sim_kq5_presets;
}

void list_presets(cli& c, int family) {
  int count = 0;
  const sim_preset* table = family_table(family, &count);
  // The number listed is the preset's point, the one `monsim preset` takes, not its place in the
  // table: the first KQ5 entry has index 0 but is shown as 9.
  std::fprintf(c.out, "%s factory presets (monsim preset N):\n", sim_family_name(family));
  for (int i = 0; i < count; ++i) {
    const sim_preset& p = table[i];
    std::fprintf(c.out, "  %2d  %7.3f kHz %7.3f Hz  %c%c  %s\n", p.point, p.fh_khz, p.fv_hz, p.h_positive ? '+' : '-',
                 p.v_positive ? '+' : '-', p.name);
  }
}

// The way out differs: with -s the named file is at fault, otherwise the directory holds neither
// of the two default state files.
int no_monitor(cli& c, const char* command) {
  if (c.state_given) {
    std::fprintf(c.err, "monsim: %s: %s names no simulated monitor; start the program with --sim-state %s\n", command,
                 c.state_path.c_str(), c.state_path.c_str());
    return FAILED;
  }
  std::fprintf(c.err,
               "monsim: %s: no simulated monitor has run in %s (no %s or %s there); start the program with --sim, "
               "or name its state file with -s\n",
               command, c.dir.c_str(), SIM_KQ5_STATE_FILE, SIM_P4N_STATE_FILE);
  return FAILED;
}

bool whole_number(const char* s, long long lo, long long hi, long long* v) {
  return word_integer(span_of(s), lo, hi, v);
}

// Checks one command and puts it into the table; a status other than OK
// when it is refused.
int set_signal(cli& c, control_table& t, int args, const char* const* a) {
  if (args != 2 && args != 3) return arguments_error(c, "signal", "FH_KHZ FV_HZ [HV]");
  double fh = 0.0, fv = 0.0;
  if (!word_number(span_of(a[0]), &fh)) return value_error(c, "signal: fH '%s' is not a number", a[0]);
  if (!word_number(span_of(a[1]), &fv)) return value_error(c, "signal: fV '%s' is not a number", a[1]);
  if (!in_range(fh, FH_MIN_KHZ, FH_MAX_KHZ)) {
    return value_error(c, "signal: fH %s kHz is not what a monitor can be fed (0, or 10 to 150 kHz)", a[0]);
  }
  if (!in_range(fv, FV_MIN_HZ, FV_MAX_HZ)) {
    return value_error(c, "signal: fV %s Hz is not what a monitor can be fed (0, or 20 to 200 Hz)", a[1]);
  }
  const char* hv = args == 3 ? a[2] : "--";
  // The length is tested first because strchr also finds the terminating zero: for "+", hv[1] is 0
  // and strchr would report a match.
  if (std::strlen(hv) != 2 || !std::strchr("+-", hv[0]) || !std::strchr("+-", hv[1])) {
    return value_error(c, "signal: '%s' is not two sync polarities, each + or - (e.g. +-)", hv);
  }
  char value[80];
  // The parsed numbers are written, not the user's text, so 31.500 is stored as 31.5. Nine
  // significant digits keep the value well inside the 79 characters that the control file allows.
  std::snprintf(value, sizeof value, "%.9g %.9g %s", fh, fv, hv);
  // -1 says that the table took no further change. It lies outside the exit statuses, so
  // monsim_run can tell it from a refused argument, whose message is already printed, and print
  // its own.
  return control_set(t, "signal", value) ? OK : -1;
}

int set_preset(cli& c, control_table& t, const char* n) {
  // A preset number has a meaning only within one family's table, so this command needs a monitor
  // that has been found, running or not.
  if (!c.found) return no_monitor(c, "preset");
  int count = 0;
  const sim_preset* table = family_table(c.family, &count);
  long long point = -1;
  // The range check comes first and stops a number too large for int from being cut down by the
  // cast into a valid point.
  if (!whole_number(n, 0, 255, &point) || sim_preset_index(c.family, static_cast<int>(point)) < 0) {
    char range[32];
    // Takes the first and last entries as the ends of the range, which relies on the table being
    // in order of point.
    std::snprintf(range, sizeof range, "%d to %d", table[0].point, table[count - 1].point);
    std::fprintf(c.err, "monsim: preset %s: the %s monitor's factory presets are %s\n", n, sim_family_name(c.family),
                 range);
    return USAGE;
  }
  char value[32];
  // The family goes in front because the simulator reads a number alone in the older way, as an
  // index: on a KQ5 a bare "3" selects point 12, not point 3.
  std::snprintf(value, sizeof value, "%s %lld", sim_family_name(c.family), point);
  return control_set(t, "preset", value) ? OK : -1;
}

int set_jitter(cli& c, control_table& t, int args, const char* const* a) {
  if (args != 1 && args != 2) return arguments_error(c, "jitter", "N [SEED]");
  // Without a SEED the seed is 1, so repeating the command asks for the same spread.
  long long n = 0, seed = 1;
  if (!whole_number(a[0], 0, JITTER_MAX, &n)) {
    return value_error(c, "jitter: '%s' is not a whole number of counts from 0 to 1000", a[0]);
  }
  if (args == 2 && !whole_number(a[1], 0, 4294967295LL, &seed)) {
    return value_error(c, "jitter: seed '%s' is not a whole number from 0 to 4294967295", a[1]);
  }
  char value[48];
  std::snprintf(value, sizeof value, "%lld %lld", n, seed);
  return control_set(t, "jitter", value) ? OK : -1;
}

int set_clock(cli& c, control_table& t, int args, const char* const* a) {
  if (args != 1) return arguments_error(c, "clock", "one RATE");
  double hz = 0.0;
  if (!sim_parse_rate(a[0], &hz)) {
    return value_error(c, "clock: '%s' is no clock rate (10k, 9600, 1.2M; 100 Hz to 10 MHz, or 0)", a[0]);
  }
  char value[32];
  // Stored as plain hertz whatever suffix was typed: 10k becomes "10000" and 1.2M becomes
  // "1200000".
  std::snprintf(value, sizeof value, "%.9g", hz);
  return control_set(t, "clock", value) ? OK : -1;
}

// Asks the control file's own reader, so the words accepted here are those it understands; the
// value it finds is not needed.
bool is_on_off(const char* s) {
  bool on = false;
  return control_on_off(s, &on);
}

bool fault_known(const char* name) {
  const char* const names[] = {"unplugged", "dsr", "flip-to-monitor", "flip-to-pc", "bad-checksum", "answer-limit",
                               "silent", "stall", "ee-rw-error", "ee-check-error", "clear"};
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

// Checks `value` for the named fault and stores it, as typed or in the form the simulator reads.
// "stall" takes two values and "clear" none, so monsim_run sends those elsewhere.
int set_fault(cli& c, control_table& t, const char* name, const char* value) {
  const char* const switches[] = {"unplugged", "bad-checksum", "ee-rw-error", "ee-check-error"};
  bool known = false;
  for (const char* s : switches) {
    if (std::strcmp(name, s) != 0) continue;
    known = true;
    if (!is_on_off(value)) return value_error(c, "fault %s: '%s' is not on or off", name, value);
  }
  long long n = 0;
  double rate = 0.0;
  // Declared out here because `value` may point into it until control_set at the end of the
  // function.
  char number[32];
  // The on/off faults were checked in the loop above; this empty branch only keeps them from the
  // "no fault" message at the end of the chain.
  if (known) {
  } else if (std::strcmp(name, "dsr") == 0) {
    if (std::strcmp(value, "normal") && std::strcmp(value, "low") && std::strcmp(value, "high")) {
      return value_error(c, "fault dsr: '%s' is not normal, low or high", value);
    }
  } else if (std::strcmp(name, "flip-to-monitor") == 0 || std::strcmp(name, "flip-to-pc") == 0) {
    if (!word_number(span_of(value), &rate) || rate < 0.0 || rate > 1.0) {
      return value_error(c, "fault %s: '%s' is not a chance from 0 to 1", name, value);
    }
    std::snprintf(number, sizeof number, "%.9g", rate);
    value = number;
  } else if (std::strcmp(name, "answer-limit") == 0) {
    if (std::strcmp(value, "off") == 0) {
      // A negative limit means none, as frame_complete compares only when answer_limit is at least
      // 0. A limit of 0 is therefore not "off": the monitor then answers nothing more.
      value = "-1";
    } else if (!whole_number(value, 0, CONTROL_COUNT_MAX, &n)) {
      return value_error(c, "fault answer-limit: '%s' is not off or a number of frames from 0 to 1000000000", value);
    }
  } else if (std::strcmp(name, "silent") == 0) {
    if (!whole_number(value, 0, CONTROL_COUNT_MAX, &n)) {
      return value_error(c, "fault silent: '%s' is not a number of frames from 0 to 1000000000", value);
    }
  } else {
    std::fprintf(c.err, "monsim: fault: no fault '%s' (%s)\n", name, FAULTS);
    return USAGE;
  }
  return control_set(t, name, value) ? OK : -1;
}

// "stall RATE US", or "stall off".
int set_stall(cli& c, control_table& t, int args, const char* const* a) {
  // "off" is a chance of 0, stored in the same two-number form as any other stall.
  if (args == 1 && std::strcmp(a[0], "off") == 0) return control_set(t, "stall", "0 0") ? OK : -1;
  if (args != 2) return arguments_error(c, "fault stall", "RATE US, or off");
  double rate = 0.0;
  long long us = 0;
  if (!word_number(span_of(a[0]), &rate) || rate < 0.0 || rate > 1.0) {
    return value_error(c, "fault stall: '%s' is not a chance from 0 to 1", a[0]);
  }
  if (!whole_number(a[1], 0, SIM_STALL_MAX_US, &us)) {
    return value_error(c, "fault stall: '%s' is not a number of microseconds from 0 to 1000000", a[1]);
  }
  char value[48];
  std::snprintf(value, sizeof value, "%.9g %lld", rate, us);
  return control_set(t, "stall", value) ? OK : -1;
}

// Gives each fault its off value as a change of its own, instead of removing its line. Signal,
// preset, jitter and clock entries are untouched.
int clear_faults(control_table& t) {
  const char* const settings[][2] = {
      {"unplugged", "off"},      {"dsr", "normal"},        {"flip-to-monitor", "0"},
      {"flip-to-pc", "0"},       {"bad-checksum", "off"},  {"answer-limit", "-1"},
      {"silent", "0"},           {"ee-rw-error", "off"},   {"ee-check-error", "off"},
      {"stall", "0 0"},
  };
  for (const auto& s : settings) {
    // A failure halfway leaves some entries of the table changed, but monsim_run then returns
    // before control_write, so the file keeps its old contents.
    if (!control_set(t, s[0], s[1])) return -1;
  }
  return OK;
}

// Reports from two sources: the state file tells what the simulator has in effect, the control
// table what it has been given. It returns OK even when there is nothing to report, and writes no
// file.
int show(cli& c, const control_table& t, bool control_ok, const char* why) {
  if (!c.found) {
    std::fprintf(c.out, "no simulated monitor has run in %s\n", c.dir.c_str());
  } else {
    if (c.running) {
      std::fprintf(c.out, "%s monitor, running (process %ld); %s", sim_family_name(c.family), c.pid,
                   c.state_path.c_str());
      long age = static_cast<long>(time(nullptr) - c.state_mtime);
      // The file's time can lie ahead of this clock; the age is then shown as 0 rather than
      // negative.
      std::fprintf(c.out, " written %ld s ago\n", age < 0 ? 0 : age);
    } else {
      std::fprintf(c.out, "%s monitor, not running; %s holds its registers and EEPROM as it left them\n",
                   sim_family_name(c.family), c.state_path.c_str());
    }
    text_span text{c.state_text.data(), c.state_text.data() + c.state_text.size()};
    text_span line, word;
    // Only a running monitor's "now" lines are shown. "now preset-point 12 (factory preset)" is
    // printed without its first word.
    while (c.running && next_line(text, line)) {
      text_span rest = line;
      if (next_word(rest, word) && word_is(word, "now")) {
        text_span shown = span_trim(rest);
        // A span points into state_text and has no terminating zero of its own, so its length must
        // be given.
        std::fprintf(c.out, "  %.*s\n", static_cast<int>(span_len(shown)), shown.p);
      }
    }
  }
  if (!control_ok || t.count == 0) {
    std::fprintf(c.out, "nothing given in %s\n", c.control_path.c_str());
    return OK;
  }
  std::fprintf(c.out, "given in %s%s:\n", c.control_path.c_str(),
               c.running ? "" : " (a simulator started here applies it all)");
  // A signal and a preset both set the generator: the one given last is
  // what it feeds.
  const control_entry* signal = control_find(t, "signal");
  const control_entry* preset = control_find(t, "preset");
  // Set only when both entries exist; alone, either needs no remark. With signal at count 3 and
  // preset at count 5, the preset feeds the monitor.
  const control_entry* feeding = signal && preset ? (signal->seq > preset->seq ? signal : preset) : nullptr;
  for (int k = 0; k < t.count; ++k) {
    const control_entry& e = t.entries[k];
    // With 7 applied, an entry with count 8 is still waiting. The comparison is skipped for a
    // monitor that has ended, which will not look again.
    bool unseen = c.running && e.seq > c.applied;
    const char* which = "";
    // Entries are told apart by address, which relies on control_find returning pointers into
    // t.entries and not to copies.
    if (feeding && &e == feeding) which = "   (in effect: given last)";
    if (feeding && (&e == signal || &e == preset) && &e != feeding)
      which = &e == signal ? "   (not in effect: the preset was given later)" : "   (not in effect: the signal was given later)";
    std::fprintf(c.out, "  %-16s %s%s%s\n", e.key, e.value, which,
                 unseen ? "   (not seen yet: the simulator looks at its next frame)" : "");
  }
  if (why) std::fprintf(c.out, "  %s: left out\n", why);
  return OK;
}

// "-d DIR", "--dir DIR", "--dir=DIR": the value, or nullptr when this is
// not that option. *i moves past what was used.
const char* option_value(int argc, const char* const* argv, int* i, const char* shortname, const char* longname,
                         bool* missing) {
  const char* a = argv[*i];
  std::size_t n = std::strlen(longname);
  // "--dir=" gives an empty string, which is a value and not nullptr. A longer word such as
  // "--directory" fails here because the character after the name is not '='.
  if (std::strncmp(a, longname, n) == 0 && a[n] == '=') return a + n + 1;
  if (std::strcmp(a, shortname) != 0 && std::strcmp(a, longname) != 0) return nullptr;
  if (*i + 1 >= argc) {
    *missing = true;
    return nullptr;
  }
  // Leaves *i on the value; the caller's loop then steps past it.
  ++*i;
  return argv[*i];
}

}  // namespace

// Runs one command and returns its exit status. The order matters: options settle the directory,
// the directory settles the control path and the monitor, and those settle how the command is
// checked and numbered. Results go to `out`, errors to `err`.
int monsim_run(int argc, const char* const* argv, FILE* out, FILE* err) {
  cli c;
  c.out = out;
  c.err = err;
  int i = 1;
  // A lone "-" is not an option; it ends the loop and is taken as the command.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; ++i) {
    const char* a = argv[i];
    bool missing = false;
    const char* v = nullptr;
    if (std::strcmp(a, "--") == 0) {
      ++i;
      break;
    } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::fputs(HELP, out);
      return OK;
    } else if (std::strcmp(a, "-V") == 0 || std::strcmp(a, "--version") == 0) {
      std::fprintf(out, "monsim %s\n", ADJ_VERSION);
      return OK;
    } else if ((v = option_value(argc, argv, &i, "-d", "--dir", &missing))) {
      c.dir = v;
    } else if ((v = option_value(argc, argv, &i, "-s", "--state", &missing))) {
      c.state_path = v;
      c.state_given = true;
    } else if (missing) {
      // Must follow both option_value calls: each returns nullptr for a missing value, and only
      // `missing` tells that from an option that is not theirs. `a` still names the option.
      return usage_error(c, "option '%s' needs an argument", a);
    } else if (a[1] == '-') {
      return usage_error(c, "unrecognized option '%s'", a);
    } else {
      char letter[2] = {a[1], 0};
      return usage_error(c, "invalid option -- '%s'", letter);
    }
  }
  if (i >= argc) {
    std::fputs("monsim: no command given\nTry 'monsim --help'.\n", err);
    return USAGE;
  }
  if (c.state_given) {
    std::size_t slash = c.state_path.rfind('/');
    // The control file lies beside the state file, so -s overrides -d here: "run/x.txt" gives
    // "run", "x.txt" gives "." and "/x.txt" gives "/".
    c.dir = slash == std::string::npos ? "." : slash == 0 ? "/" : c.state_path.substr(0, slash);
  }
  struct stat st;
  if (stat(c.dir.c_str(), &st) != 0) return system_error(c, c.dir, errno);
  if (!S_ISDIR(st.st_mode)) return system_error(c, c.dir, ENOTDIR);
  // Messages name the directory as a path, whatever it was given as.
  if (char* real = realpath(c.dir.c_str(), nullptr)) {
    // realpath allocated this string, so it is copied and then freed. If realpath fails, the
    // directory stays as it was given.
    c.dir = real;
    std::free(real);
  }
  c.control_path = (c.dir == "/" ? "" : c.dir) + "/" + SIM_CONTROL_FILE;
  find_monitor(c);

  const char* cmd = argv[i];
  int args = argc - i - 1;
  const char* const* a = argv + i + 1;
  // Each name needs its own branch below, because whatever the chain does not name is handled as
  // "fault".
  const char* known[] = {"signal", "off", "preset", "presets", "jitter", "fault", "show", "clock"};
  bool is_known = false;
  for (const char* k : known) is_known = is_known || std::strcmp(cmd, k) == 0;
  if (!is_known) return usage_error(c, "unknown command '%s'", cmd);

  if (std::strcmp(cmd, "presets") == 0) {
    // Answered before the control file is read, so the list is available even when that file
    // cannot be opened.
    if (args != 0) return arguments_error(c, "presets", "no arguments");
    if (c.found) {
      list_presets(c, c.family);
    } else {
      list_presets(c, SIM_KQ5);
      list_presets(c, SIM_P4N);
    }
    return OK;
  }

  control_table t;
  std::string text;
  const char* why = nullptr;
  bool control_ok = sim_read_small_file(c.control_path.c_str(), text);
  // No file yet simply means an empty table. Any other failure must stop here, since going on
  // would replace settings that were never read.
  if (!control_ok && errno != ENOENT) return system_error(c, c.control_path, errno);
  // Lines that were not understood are not in the table, so the next change writes the file
  // without them. `why` is passed on only to show.
  if (control_ok) control_parse(text.data(), text.size(), t, &why);
  // New changes count on from the last one the simulator has applied, so
  // it takes them even when lines it had seen were lost from the file.
  if (c.found && c.running && c.applied > t.seq) t.seq = c.applied;

  int status = OK;
  if (std::strcmp(cmd, "show") == 0) {
    if (args != 0) return arguments_error(c, "show", "no arguments");
    return show(c, t, control_ok, why);
  } else if (std::strcmp(cmd, "signal") == 0) {
    status = set_signal(c, t, args, a);
  } else if (std::strcmp(cmd, "off") == 0) {
    if (args != 0) return arguments_error(c, "off", "no arguments");
    // No signal is stored as a signal with both frequencies 0, so it replaces the last timing and
    // outranks an earlier preset.
    status = control_set(t, "signal", "0 0 --") ? OK : -1;
  } else if (std::strcmp(cmd, "preset") == 0) {
    if (args != 1) return arguments_error(c, "preset", "one preset number");
    status = set_preset(c, t, a[0]);
  } else if (std::strcmp(cmd, "jitter") == 0) {
    status = set_jitter(c, t, args, a);
  } else if (std::strcmp(cmd, "clock") == 0) {
    status = set_clock(c, t, args, a);
  } else if (args == 1 && std::strcmp(a[0], "clear") == 0) {
    // Tested ahead of the other faults because it is the one that takes no value.
    status = clear_faults(t);
  } else if (args >= 1 && !fault_known(a[0])) {
    std::fprintf(c.err, "monsim: fault: no fault '%s' (%s)\n", a[0], FAULTS);
    return USAGE;
  } else if (args >= 1 && std::strcmp(a[0], "stall") == 0) {
    // Skips the word "stall", so set_stall sees only the values.
    status = set_stall(c, t, args - 1, a + 1);
  } else if (args == 2) {
    status = set_fault(c, t, a[0], a[1]);
  } else {
    return arguments_error(c, "fault", "NAME VALUE, or clear");
  }
  // Nothing has been written at this point; the count in the message tells a count at its limit
  // from a full file.
  if (status == -1) {
    std::fprintf(err, "monsim: %s: no room for another change (the count is at %lld or the file full); remove it to "
                 "start again\n", c.control_path.c_str(), t.seq);
    return FAILED;
  }
  if (status != OK) return status;
  // The only place the file is written, reached once the command has been accepted in full, so a
  // refused command leaves the running simulator as it was.
  if (!control_write(c.control_path.c_str(), t)) return system_error(c, c.control_path, errno);
  return OK;
}
