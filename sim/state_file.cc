// The simulated monitor's registers and EEPROM kept between runs in a
// plain text file (the programs use "kq5sim.txt" or "p4nsim.txt" in the
// current directory). Hexadecimal throughout:
//
//   # simulated monitor state
//   family kq5
//   pid 4711                only while a program runs this monitor
//   applied 12              the last control-file change it applied
//   mode 0000
//   dac 00 80 80 ...        16 registers a line, after their first number
//   ee 000 8080 8081 ...    16 EEPROM cells a line, after their address
//   now ...                 what the simulator has in effect, for monsim
//                           show; not read back
//
// It is written when the simulator starts, then at most every
// SIM_SAVE_INTERVAL_MS while frames change the monitor (a change within
// that time waits for the next frame after it, or for the end), and on
// the way out. Each write goes through a temporary file renamed over the
// old one, so a run that is cut off leaves either the old or the new
// state, never half of one.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/control_file.h"
#include "sim/sim_internal.h"
#include "sim/text_scan.h"

namespace {

constexpr std::size_t FILE_MAX = 1 << 20;

char path[4096];
bool keeping = false;  // the file is this run's to load and save
bool dirty = false;
bool running = false;  // the file names this process as the one running it
bool warned = false;
long long last_save_ns = 0;
uint64_t saves = 0;
char why_text[96];

int register_count(int family) { return family == SIM_P4N ? 26 : 0x26; }
int cell_count(int family) { return family == SIM_P4N ? 768 : 512; }
unsigned long cell_max(int family) { return family == SIM_P4N ? 0xFF : 0xFFFF; }

long long now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// "START v v v ..." into cells START on; false at the first word that is
// no value up to `max` or lies past the last cell.
bool parse_cells(text_span rest, uint16_t* cells, int n, unsigned long max) {
  text_span word;
  unsigned long start = 0;
  if (!next_word(rest, word) || !word_hex(word, 0xFFFF, &start)) return false;
  for (unsigned long i = start; next_word(rest, word); ++i) {
    unsigned long v = 0;
    if (i >= static_cast<unsigned long>(n) || !word_hex(word, max, &v)) return false;
    cells[i] = static_cast<uint16_t>(v);
  }
  return true;
}

void put_faults(FILE* f) {
  const sim_faults& x = sim_mon().faults;
  char text[256] = "";
  std::size_t used = 0;
  auto add = [&](const char* item) {
    int n = std::snprintf(text + used, sizeof text - used, "%s%s", used ? ", " : "", item);
    if (n > 0) used = std::min(sizeof text - 1, used + static_cast<std::size_t>(n));
  };
  char item[64];
  if (x.unplugged) add("unplugged");
  if (x.dsr_stuck >= 0) add(x.dsr_stuck ? "dsr high" : "dsr low");
  if (x.flip_to_monitor > 0) {
    std::snprintf(item, sizeof item, "flip-to-monitor %g", x.flip_to_monitor);
    add(item);
  }
  if (x.flip_to_pc > 0) {
    std::snprintf(item, sizeof item, "flip-to-pc %g", x.flip_to_pc);
    add(item);
  }
  if (x.bad_checksum) add("bad-checksum");
  if (x.answer_limit >= 0) {
    long left = x.answer_limit - monitor_answered();
    std::snprintf(item, sizeof item, "answer-limit (%ld more frames)", left > 0 ? left : 0);
    add(item);
  }
  if (x.silent_frames > 0) {
    std::snprintf(item, sizeof item, "silent (%ld more frames)", x.silent_frames);
    add(item);
  }
  if (x.ee_rw_error) add("ee-rw-error");
  if (x.ee_check_error) add("ee-check-error");
  std::fprintf(f, "now faults %s\n", used ? text : "none");
}

void put_now(FILE* f) {
  const sim_monitor& m = sim_mon();
  const sim_signal& s = m.signal;
  std::fprintf(f, "now signal %.3f kHz %.3f Hz %c%c\n", s.fh_khz, s.fv_hz, s.h_positive ? '+' : '-',
               s.v_positive ? '+' : '-');
  if (m.family == SIM_P4N) {
    p4n_now(f);
  } else {
    kq5_now(f);
  }
  if (jitter_counts() > 0) {
    std::fprintf(f, "now jitter +-%d counts (seed %llu)\n", jitter_counts(),
                 static_cast<unsigned long long>(jitter_seed()));
  } else {
    std::fprintf(f, "now jitter off\n");
  }
  if (sim_clock_rate() > 0) {
    std::fprintf(f, "now clock %g periods a second, real time\n", sim_clock_rate());
  } else {
    std::fprintf(f, "now clock virtual time\n");
  }
  put_faults(f);
  std::fprintf(f, "now frames %ld answered, %ld ignored\n", monitor_answered(), m.frames_ignored);
}

bool write_state(bool end) {
  char temp[4096 + 8];
  std::snprintf(temp, sizeof temp, "%s.tmp", path);
  FILE* f = std::fopen(temp, "w");
  bool ok = f != nullptr;
  if (ok) {
    const sim_monitor& m = sim_mon();
    std::fprintf(f, "# simulated monitor state: registers and EEPROM, hexadecimal\n");
    std::fprintf(f, "family %s\n", sim_family_name(m.family));
    if (!end) std::fprintf(f, "pid %ld\n", static_cast<long>(getpid()));
    std::fprintf(f, "applied %lld\nmode %04x\n", control_applied(), m.mode_word);
    for (int r = 0; r < register_count(m.family); r += 16) {
      std::fprintf(f, "dac %02x", r);
      for (int i = r; i < r + 16 && i < register_count(m.family); ++i) std::fprintf(f, " %02x", m.dac[i] & 0xFF);
      std::fputc('\n', f);
    }
    bool bytes = m.family == SIM_P4N;
    for (int a = 0; a < cell_count(m.family); a += 16) {
      std::fprintf(f, "ee %03x", a);
      for (int i = a; i < a + 16; ++i) std::fprintf(f, bytes ? " %02x" : " %04x", m.ee[i]);
      std::fputc('\n', f);
    }
    if (!end) put_now(f);
    ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temp, path) == 0;
  }
  if (!ok) {
    if (!warned) std::fprintf(stderr, "cannot save the simulated monitor to %s: %s\n", path, std::strerror(errno));
    warned = true;
    std::remove(temp);
    return false;
  }
  ++saves;
  last_save_ns = now_ns();
  dirty = false;
  running = !end;
  return true;
}

}  // namespace

bool sim_read_small_file(const char* file, std::string& text) {
  text.clear();
  FILE* f = std::fopen(file, "rb");
  if (!f) return false;
  char buf[8192];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (text.size() + n > FILE_MAX) {
      std::fclose(f);
      errno = EFBIG;
      return false;
    }
    text.append(buf, n);
  }
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err) errno = err;
  return err == 0;
}

bool sim_state_parse(const char* data, std::size_t n, sim_state_image& image, const char** why) {
  if (why) *why = nullptr;
  bool all = true;
  text_span text{data, data + n};
  text_span line;
  int number = 0;
  while (next_line(text, line)) {
    ++number;
    text_span rest = line;
    text_span key, word;
    if (!next_word(rest, key) || *key.p == '#' || word_is(key, "now")) continue;
    const char* problem = nullptr;
    int family = image.family;
    if (word_is(key, "family")) {
      char name[8] = "";
      if (next_word(rest, word) && span_copy(word, name, sizeof name)) image.family = sim_family_of(name);
      if (!image.family) problem = "no family kq5 or p4n";
    } else if (word_is(key, "pid") || word_is(key, "applied")) {
      long long v = 0;
      if (!next_word(rest, word) || !word_integer(word, 0, CONTROL_SEQ_MAX, &v)) {
        problem = "not a count";
      } else if (word_is(key, "pid")) {
        image.pid = static_cast<long>(v);
      } else {
        image.applied = v;
      }
    } else if (!word_is(key, "mode") && !word_is(key, "dac") && !word_is(key, "ee")) {
      problem = "not a line of a state file";
    } else if (!family) {
      problem = "registers or EEPROM before the family line";
    } else if (word_is(key, "mode")) {
      unsigned long v = 0;
      if (next_word(rest, word) && word_hex(word, 0xFFFF, &v)) {
        image.mode_word = static_cast<uint16_t>(v);
      } else {
        problem = "not a mode word";
      }
    } else if (word_is(key, "dac")) {
      if (!parse_cells(rest, image.dac, register_count(family), 0xFF)) problem = "not a register value";
    } else if (!parse_cells(rest, image.ee, cell_count(family), cell_max(family))) {
      problem = "not an EEPROM value";
    }
    if (problem) {
      if (all && why) {
        std::snprintf(why_text, sizeof why_text, "line %d: %s", number, problem);
        *why = why_text;
      }
      all = false;
    }
  }
  return all;
}

bool sim_state_writable(const char* file, int* err) {
  struct stat st;
  if (stat(file, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      *err = EISDIR;
      return false;
    }
    if (access(file, R_OK | W_OK) != 0) {
      *err = errno;
      return false;
    }
  } else if (errno != ENOENT) {
    *err = errno;
    return false;
  }
  const char* slash = std::strrchr(file, '/');
  char dir[4096];
  if (!slash) {
    std::strcpy(dir, ".");
  } else if (slash == file) {
    std::strcpy(dir, "/");
  } else if (static_cast<std::size_t>(slash - file) < sizeof dir) {
    std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - file), file);
  } else {
    *err = ENAMETOOLONG;
    return false;
  }
  if (access(dir, W_OK | X_OK) != 0) {
    *err = errno;
    return false;
  }
  return true;
}

uint64_t sim_state_saves() { return saves; }

void state_set_path(const char* p) {
  keeping = p != nullptr && std::strlen(p) < sizeof path;
  if (keeping) std::strcpy(path, p);
  dirty = false;
  running = false;
  warned = false;
  last_save_ns = 0;
}

bool state_load() {
  if (!keeping) return false;
  std::string text;
  if (!sim_read_small_file(path, text)) {
    if (errno == ENOENT) return false;  // factory-fresh
    // There is a file, but it cannot be read: saving over it would lose
    // what it holds, so this run keeps no state.
    std::fprintf(stderr, "%s: cannot read (%s); the simulated monitor keeps no state\n", path, std::strerror(errno));
    keeping = false;
    return false;
  }
  sim_monitor& m = sim_mon();
  sim_state_image image;
  std::memcpy(image.dac, m.dac, sizeof image.dac);
  std::memcpy(image.ee, m.ee, sizeof image.ee);
  image.mode_word = m.mode_word;
  const char* why = nullptr;
  bool all = sim_state_parse(text.data(), text.size(), image, &why);
  if (image.family != m.family) {
    // Another family's state, or none: leave that file alone and keep none.
    std::fprintf(stderr, "%s holds no %s monitor state; not using it\n", path, sim_family_name(m.family));
    keeping = false;
    return false;
  }
  if (!all) std::fprintf(stderr, "%s: %s; using the rest\n", path, why);
  std::memcpy(m.dac, image.dac, sizeof m.dac);
  std::memcpy(m.ee, image.ee, sizeof m.ee);
  m.mode_word = image.mode_word;
  int err = 0;
  if (!sim_state_writable(path, &err)) {
    std::fprintf(stderr, "%s: cannot be replaced (%s); the simulated monitor starts from it and saves nothing\n",
                 path, std::strerror(err));
    keeping = false;
  }
  return true;
}

void state_changed() {
  dirty = true;
  state_tick();
}

void state_tick() {
  if (!keeping || !dirty) return;
  if (now_ns() - last_save_ns >= SIM_SAVE_INTERVAL_MS * 1000000LL) write_state(false);
}

void state_save() {
  if (!keeping) return;
  dirty = true;
  write_state(false);
}

void state_end() {
  if (keeping && (dirty || running)) write_state(true);
  keeping = false;
}
