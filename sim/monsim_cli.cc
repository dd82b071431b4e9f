// The monsim command: changes the simulated signal generator and the line
// faults of a simulator running in another terminal, by rewriting the
// control file in the current directory (see control_file.h).
#include "sim/monsim_cli.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/control_file.h"
#include "sim/sim.h"

namespace {

const char* const USAGE =
    "usage: monsim [-d DIR] COMMAND\n"
    "  signal FH_KHZ FV_HZ [HV]   feed this timing; HV the sync polarities, e.g. +- (default --)\n"
    "  off                        no signal\n"
    "  preset INDEX               feed factory preset INDEX of the running family\n"
    "  presets                    list the factory presets of both families\n"
    "  fault unplugged on|off     adapter unplugged: no clock at all\n"
    "  fault dsr normal|low|high  DSR stuck low or high\n"
    "  fault flip-to-monitor RATE chance that a bit to the monitor flips (0 to 1)\n"
    "  fault flip-to-pc RATE      chance that a bit to the PC flips\n"
    "  fault bad-checksum on|off  replies carry a wrong checksum\n"
    "  fault answer-limit N|off   the monitor stops answering after N more frames\n"
    "  fault silent N             the monitor ignores the next N frames\n"
    "  fault clear                all faults off\n"
    "  show                       the settings in the control file\n"
    "The control file is monsim.ctl in DIR (default: the current directory),\n"
    "the directory the simulating program runs in.\n";

bool is_number(const char* s, bool allow_fraction) {
  char* end = nullptr;
  if (allow_fraction) {
    // "inf" and "nan" read as numbers but mean no frequency or rate.
    if (!std::isfinite(std::strtod(s, &end))) return false;
  } else {
    std::strtol(s, &end, 10);
  }
  return end != s && *end == 0;
}

bool on_off(const char* s) { return std::strcmp(s, "on") == 0 || std::strcmp(s, "off") == 0; }

void list_presets(FILE* out, const char* family, const sim_preset* table, int count) {
  std::fprintf(out, "%s factory presets:\n", family);
  for (int i = 0; i < count; ++i) {
    const sim_preset& p = table[i];
    std::fprintf(out, "  %2d  point %2d  %7.3f kHz %7.3f Hz  %c%c  %s\n", i, p.point, p.fh_khz, p.fv_hz,
                 p.h_positive ? '+' : '-', p.v_positive ? '+' : '-', p.name);
  }
}

// Sets one fault; false when the value does not fit the fault.
bool set_fault(control_table& t, const char* name, const char* value) {
  if (std::strcmp(name, "unplugged") == 0 || std::strcmp(name, "bad-checksum") == 0) {
    if (!on_off(value)) return false;
  } else if (std::strcmp(name, "dsr") == 0) {
    if (std::strcmp(value, "normal") && std::strcmp(value, "low") && std::strcmp(value, "high")) return false;
  } else if (std::strcmp(name, "flip-to-monitor") == 0 || std::strcmp(name, "flip-to-pc") == 0) {
    if (!is_number(value, true)) return false;
    double r = std::atof(value);
    if (r < 0.0 || r > 1.0) return false;
  } else if (std::strcmp(name, "answer-limit") == 0) {
    if (std::strcmp(value, "off") == 0) value = "-1";
    if (!is_number(value, false)) return false;
  } else if (std::strcmp(name, "silent") == 0) {
    if (!is_number(value, false) || std::atol(value) < 0) return false;
  } else {
    return false;
  }
  control_set(t, name, value);
  return true;
}

void clear_faults(control_table& t) {
  control_set(t, "unplugged", "off");
  control_set(t, "dsr", "normal");
  control_set(t, "flip-to-monitor", "0");
  control_set(t, "flip-to-pc", "0");
  control_set(t, "bad-checksum", "off");
  control_set(t, "answer-limit", "-1");
  control_set(t, "silent", "0");
}

}  // namespace

int monsim_run(int argc, const char* const* argv, FILE* out, FILE* err) {
  const char* dir = ".";
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "-d") == 0) {
    dir = argv[i + 1];
    i += 2;
  }
  if (i >= argc || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
    std::fputs(USAGE, i >= argc ? err : out);
    return i >= argc ? 2 : 0;
  }
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", dir, SIM_CONTROL_FILE);
  control_table t;
  control_read(path, t);
  const char* cmd = argv[i];
  int args = argc - i - 1;
  const char* const* a = argv + i + 1;
  bool ok = true;
  if (std::strcmp(cmd, "presets") == 0 && args == 0) {
    list_presets(out, "kq5", sim_kq5_presets, sim_kq5_preset_count);
    list_presets(out, "p4n", sim_p4n_presets, sim_p4n_preset_count);
    return 0;
  } else if (std::strcmp(cmd, "show") == 0 && args == 0) {
    if (t.count == 0) std::fprintf(out, "%s: no settings (the simulator runs on its own defaults)\n", path);
    for (int k = 0; k < t.count; ++k) std::fprintf(out, "%-16s %s\n", t.entries[k].key, t.entries[k].value);
    return 0;
  } else if (std::strcmp(cmd, "signal") == 0 && (args == 2 || args == 3)) {
    const char* hv = args == 3 ? a[2] : "--";
    ok = is_number(a[0], true) && is_number(a[1], true) && std::atof(a[0]) >= 0 && std::atof(a[1]) >= 0 &&
         std::strlen(hv) == 2 && std::strchr("+-", hv[0]) && std::strchr("+-", hv[1]);
    if (ok) {
      char value[80];
      std::snprintf(value, sizeof value, "%s %s %s", a[0], a[1], hv);
      control_set(t, "signal", value);
    }
  } else if (std::strcmp(cmd, "off") == 0 && args == 0) {
    control_set(t, "signal", "0 0 --");
  } else if (std::strcmp(cmd, "preset") == 0 && args == 1) {
    ok = is_number(a[0], false) && std::atoi(a[0]) >= 0 && std::atoi(a[0]) < sim_kq5_preset_count;
    if (ok) control_set(t, "preset", a[0]);
  } else if (std::strcmp(cmd, "fault") == 0 && args == 1 && std::strcmp(a[0], "clear") == 0) {
    clear_faults(t);
  } else if (std::strcmp(cmd, "fault") == 0 && args == 2) {
    ok = set_fault(t, a[0], a[1]);
  } else {
    ok = false;
  }
  if (!ok) {
    std::fputs(USAGE, err);
    return 2;
  }
  if (!control_write(path, t)) {
    std::fprintf(err, "monsim: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
