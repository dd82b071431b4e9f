// The running simulator's side of the control file: a cheap look at the
// file's identity (inode, size, modification time) now and then, and a
// re-read when it has changed. Settings are applied in the order they
// were given, each once.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/control_file.h"
#include "sim/sim_internal.h"

namespace {

char path[4096];
bool watching = false;
bool seen = false;
struct stat last;
long applied_seq = 0;

bool on(const char* v) { return std::strncmp(v, "on", 2) == 0 || std::strcmp(v, "1") == 0; }

void apply(const control_entry& e) {
  sim_monitor& m = sim_mon();
  sim_faults& f = m.faults;
  const char* v = e.value;
  if (std::strcmp(e.key, "signal") == 0) {
    double fh = 0.0, fv = 0.0;
    char pol[8] = "--";
    // A frequency that is no finite number means nothing to the monitor
    // (and would make its period counts undefined): the setting is left
    // out, as one that cannot be read at all.
    if (std::sscanf(v, "%lf %lf %7s", &fh, &fv, pol) >= 2 && std::isfinite(fh) && std::isfinite(fv)) {
      sim_set_signal(fh, fv, pol[0] == '+', pol[0] != 0 && pol[1] == '+');
    }
  } else if (std::strcmp(e.key, "preset") == 0) {
    sim_set_preset(std::atoi(v));
  } else if (std::strcmp(e.key, "unplugged") == 0) {
    f.unplugged = on(v);
  } else if (std::strcmp(e.key, "dsr") == 0) {
    f.dsr_stuck = std::strcmp(v, "low") == 0 ? 0 : std::strcmp(v, "high") == 0 ? 1 : -1;
  } else if (std::strcmp(e.key, "flip-to-monitor") == 0) {
    f.flip_to_monitor = std::atof(v);
  } else if (std::strcmp(e.key, "flip-to-pc") == 0) {
    f.flip_to_pc = std::atof(v);
  } else if (std::strcmp(e.key, "bad-checksum") == 0) {
    f.bad_checksum = on(v);
  } else if (std::strcmp(e.key, "answer-limit") == 0) {
    // Given from outside as "so many more frames".
    long n = std::atol(v);
    f.answer_limit = n < 0 ? -1 : monitor_answered() + n;
  } else if (std::strcmp(e.key, "silent") == 0) {
    f.silent_frames = std::atol(v);
  }
}

}  // namespace

void control_set_dir(const char* state_path) {
  watching = false;
  seen = false;
  applied_seq = 0;
  if (!state_path) return;
  const char* slash = std::strrchr(state_path, '/');
  int dir_len = slash ? static_cast<int>(slash - state_path + 1) : 0;
  if (dir_len + std::strlen(SIM_CONTROL_FILE) >= sizeof path) return;
  std::snprintf(path, sizeof path, "%.*s%s", dir_len, state_path, SIM_CONTROL_FILE);
  watching = true;
}

void control_check() {
  if (!watching) return;
  struct stat st;
  if (stat(path, &st) != 0) {
    // Gone: a new file starts its change count again.
    seen = false;
    applied_seq = 0;
    return;
  }
  if (seen && st.st_ino == last.st_ino && st.st_size == last.st_size &&
      st.st_mtim.tv_sec == last.st_mtim.tv_sec && st.st_mtim.tv_nsec == last.st_mtim.tv_nsec) {
    return;
  }
  seen = true;
  last = st;
  control_table t;
  if (!control_read(path, t)) return;
  // Apply the settings newer than the last applied, oldest first.
  for (;;) {
    const control_entry* next = nullptr;
    for (int i = 0; i < t.count; ++i) {
      const control_entry& e = t.entries[i];
      if (e.seq > applied_seq && (!next || e.seq < next->seq)) next = &e;
    }
    if (!next) break;
    apply(*next);
    applied_seq = next->seq;
  }
}
