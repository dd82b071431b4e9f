// The running simulator's side of the control file: a cheap look at the
// file's identity (inode, size, modification time) now and then, and a
// re-read when it has changed. Settings are applied in the order they
// were given, each once. A value that cannot be read leaves that setting
// as it was; every number is bounded before it is used.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "sim/control_file.h"
#include "sim/sim_internal.h"
#include "sim/text_scan.h"

namespace {

char path[4096];
bool watching = false;
bool seen = false;
struct stat last;
long long applied_seq = 0;
bool looked = false;  // the file has been looked at since the start
long long last_look_ns = 0;
long long last_call_ns = 0;

// The words of a value: exactly `n` of them, or false.
bool words(const char* v, text_span* w, int n, int optional = 0) {
  text_span rest = span_of(v);
  int got = 0;
  text_span extra;
  while (got < n && next_word(rest, w[got])) ++got;
  if (got < n - optional) return false;
  return !next_word(rest, extra);
}

void apply_signal(const char* v) {
  text_span w[3] = {};
  double fh = 0.0, fv = 0.0;
  // A frequency that is no finite number, or a negative one, means
  // nothing to the monitor: the setting is left out, as one that cannot
  // be read at all.
  if (!words(v, w, 3, 1) || !word_number(w[0], &fh) || !word_number(w[1], &fv) || fh < 0 || fv < 0) return;
  bool h = false, vp = false;
  if (w[2].p) {
    if (span_len(w[2]) != 2 || !std::strchr("+-", w[2].p[0]) || !std::strchr("+-", w[2].p[1])) return;
    h = w[2].p[0] == '+';
    vp = w[2].p[1] == '+';
  }
  sim_set_signal(fh, fv, h, vp);
}

// "FAMILY POINT", or an index into the running family's table alone.
void apply_preset(const char* v) {
  text_span w[2] = {};
  long long n = 0;
  if (!words(v, w, 2, 1)) return;
  if (!w[1].p) {
    if (word_integer(w[0], 0, 255, &n)) sim_set_preset(static_cast<int>(n));
    return;
  }
  char name[8];
  int family = span_copy(w[0], name, sizeof name) ? sim_family_of(name) : 0;
  if (!family || !word_integer(w[1], 0, 255, &n)) return;
  int i = sim_preset_index(family, static_cast<int>(n));
  if (i < 0) return;
  const sim_preset& p = (family == SIM_P4N ? sim_p4n_presets : sim_kq5_presets)[i];
  sim_set_signal(p.fh_khz, p.fv_hz, p.h_positive, p.v_positive);
}

void apply(const control_entry& e) {
  sim_faults& f = sim_mon().faults;
  const char* v = e.value;
  const char* k = e.key;
  text_span w[2] = {};
  long long n = 0, seed = 1;
  double rate = 0.0;
  char number[32];
  if (std::strcmp(k, "signal") == 0) {
    apply_signal(v);
  } else if (std::strcmp(k, "preset") == 0) {
    apply_preset(v);
  } else if (std::strcmp(k, "jitter") == 0) {
    if (words(v, w, 2, 1) && word_integer(w[0], 0, JITTER_MAX, &n) &&
        (!w[1].p || word_integer(w[1], 0, LLONG_MAX, &seed))) {
      sim_set_jitter(static_cast<int>(n), static_cast<uint64_t>(seed));
    }
  } else if (std::strcmp(k, "unplugged") == 0) {
    control_on_off(v, &f.unplugged);
  } else if (std::strcmp(k, "bad-checksum") == 0) {
    control_on_off(v, &f.bad_checksum);
  } else if (std::strcmp(k, "ee-rw-error") == 0) {
    control_on_off(v, &f.ee_rw_error);
  } else if (std::strcmp(k, "ee-check-error") == 0) {
    control_on_off(v, &f.ee_check_error);
  } else if (std::strcmp(k, "dsr") == 0) {
    if (words(v, w, 1)) {
      if (word_is(w[0], "normal")) f.dsr_stuck = -1;
      if (word_is(w[0], "low")) f.dsr_stuck = 0;
      if (word_is(w[0], "high")) f.dsr_stuck = 1;
    }
  } else if (std::strcmp(k, "flip-to-monitor") == 0 || std::strcmp(k, "flip-to-pc") == 0) {
    if (words(v, w, 1) && word_number(w[0], &rate) && rate >= 0.0 && rate <= 1.0) {
      (std::strcmp(k, "flip-to-pc") == 0 ? f.flip_to_pc : f.flip_to_monitor) = rate;
    }
  } else if (std::strcmp(k, "answer-limit") == 0) {
    // Given from outside as "so many more frames".
    if (words(v, w, 1) && word_integer(w[0], -1, CONTROL_COUNT_MAX, &n)) {
      long answered = monitor_answered();
      f.answer_limit = n < 0 ? -1 : n > LONG_MAX - answered ? LONG_MAX : answered + static_cast<long>(n);
    }
  } else if (std::strcmp(k, "clock") == 0) {
    if (words(v, w, 1) && span_copy(w[0], number, sizeof number) && sim_parse_rate(number, &rate)) {
      sim_set_clock_rate(rate);
    }
  } else if (std::strcmp(k, "stall") == 0) {
    long long us = 0;
    if (words(v, w, 2) && word_number(w[0], &rate) && rate >= 0.0 && rate <= 1.0 &&
        word_integer(w[1], 0, SIM_STALL_MAX_US, &us)) {
      f.stall_rate = rate;
      f.stall_us = static_cast<long>(us);
    }
  } else if (std::strcmp(k, "silent") == 0) {
    if (words(v, w, 1) && word_integer(w[0], 0, CONTROL_COUNT_MAX, &n)) f.silent_frames = static_cast<long>(n);
  }
}

}  // namespace

void control_set_dir(const char* state_path) {
  watching = false;
  looked = false;
  seen = false;
  applied_seq = 0;
  if (!state_path) return;
  const char* slash = std::strrchr(state_path, '/');
  int dir_len = slash ? static_cast<int>(slash - state_path + 1) : 0;
  if (dir_len + std::strlen(SIM_CONTROL_FILE) >= sizeof path) return;
  std::snprintf(path, sizeof path, "%.*s%s", dir_len, state_path, SIM_CONTROL_FILE);
  watching = true;
}

long long control_applied() { return applied_seq; }

void control_check() {
  if (!watching) return;
  // A look at the file costs a system call, and within a burst of frames
  // the bytes come far faster than anyone changes a setting: there it is
  // looked at every CONTROL_LOOK_NS. After a pause in the traffic (the
  // program waited for the operator, or did other work) the first byte
  // looks at once, so a setting given meanwhile counts from that byte on.
  long long now = clock_ns();
  bool idle = now - last_call_ns >= CONTROL_IDLE_NS;
  last_call_ns = now;
  if (looked && !idle && now - last_look_ns < CONTROL_LOOK_NS) return;
  looked = true;
  last_look_ns = now;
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
  // A count below the last one applied: the file was made anew.
  if (t.seq < applied_seq) applied_seq = 0;
  // Apply the settings newer than the last applied, oldest first.
  bool any = false;
  for (;;) {
    const control_entry* next = nullptr;
    for (int i = 0; i < t.count; ++i) {
      const control_entry& e = t.entries[i];
      if (e.seq > applied_seq && (!next || e.seq < next->seq)) next = &e;
    }
    if (!next) break;
    apply(*next);
    applied_seq = next->seq;
    any = true;
  }
  if (any) state_changed();
}
