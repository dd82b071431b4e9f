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
// SIM_SAVE_INTERVAL_MS while frames change the monitor, and on the way
// out. A change within that time is held back: its file contents are made
// at once, and a writer thread of its own puts them into the file when
// their time comes, so the file is current also while the program waits
// for the operator. That thread only ever sees finished file contents,
// never the monitor. Each write goes through a temporary file renamed
// over the old one, so a run that is cut off leaves either the old or the
// new state, never half of one.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/control_file.h"
#include "sim/sim_internal.h"
#include "sim/text_scan.h"

namespace {

constexpr std::size_t FILE_MAX = 1 << 20;
constexpr std::size_t TEXT_MAX = 16384;  // a whole state file, with room
constexpr long long INTERVAL_NS = SIM_SAVE_INTERVAL_MS * 1000000LL;

// The main thread's side.
bool keeping = false;  // the file is this run's to load and save
uint64_t generation = 0;

// Shared with the writer thread: `lock` guards the held contents, and
// `file_lock` every write of the file, the path and what was written last.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t file_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wake;
bool writer_running = false;
char held[TEXT_MAX];
std::size_t held_len = 0;  // 0: nothing held back
uint64_t held_generation = 0;
long long held_due = 0;
char path[4096];
uint64_t written_generation = 0;
bool warned = false;
std::atomic<long long> last_save_ns{0};
std::atomic<uint64_t> saves{0};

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

// The cells of a "dac" or "ee" line and its line break, each as a blank
// and `digits` hexadecimal digits (faster than a format per cell, which
// counts when every frame of a burst makes the file's contents).
void put_cells(FILE* f, const uint16_t* cells, int n, int digits) {
  static const char hex[] = "0123456789abcdef";
  char line[16 * 5 + 2];
  int k = 0;
  for (int i = 0; i < n; ++i) {
    line[k++] = ' ';
    for (int d = digits - 1; d >= 0; --d) line[k++] = hex[(cells[i] >> (4 * d)) & 0xF];
  }
  line[k++] = '\n';
  std::fwrite(line, 1, static_cast<std::size_t>(k), f);
}

// The file's contents now; 0 when they do not fit (they always do).
std::size_t make_text(char* text, bool end) {
  FILE* f = fmemopen(text, TEXT_MAX, "w");
  if (!f) return 0;
  const sim_monitor& m = sim_mon();
  std::fprintf(f, "# simulated monitor state: registers and EEPROM, hexadecimal\n");
  std::fprintf(f, "family %s\n", sim_family_name(m.family));
  if (!end) std::fprintf(f, "pid %ld\n", static_cast<long>(getpid()));
  std::fprintf(f, "applied %lld\nmode %04x\n", control_applied(), m.mode_word);
  for (int r = 0; r < register_count(m.family); r += 16) {
    std::fprintf(f, "dac %02x", r);
    put_cells(f, m.dac + r, std::min(16, register_count(m.family) - r), 2);
  }
  for (int a = 0; a < cell_count(m.family); a += 16) {
    std::fprintf(f, "ee %03x", a);
    put_cells(f, m.ee + a, 16, m.family == SIM_P4N ? 2 : 4);
  }
  if (!end) put_now(f);
  long n = std::ftell(f);
  bool ok = std::fclose(f) == 0 && n > 0 && static_cast<std::size_t>(n) < TEXT_MAX;
  return ok ? static_cast<std::size_t>(n) : 0;
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Puts contents of generation `gen` into the file, unless newer ones are
// there already. Either thread.
void write_file(const char* text, std::size_t n, uint64_t gen) {
  pthread_mutex_lock(&file_lock);
  if (gen > written_generation && path[0]) {
    char temp[sizeof path + 8];
    std::snprintf(temp, sizeof temp, "%s.tmp", path);
    int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && write_all(fd, text, n);
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (ok && std::rename(temp, path) != 0) {
      ok = false;
      err = errno;
    }
    if (ok) {
      written_generation = gen;
      last_save_ns = now_ns();
      ++saves;
    } else {
      if (!warned) std::fprintf(stderr, "cannot save the simulated monitor to %s: %s\n", path, std::strerror(err));
      warned = true;
      std::remove(temp);
    }
  }
  pthread_mutex_unlock(&file_lock);
}

void* writer(void*) {
  static char text[TEXT_MAX];
  pthread_mutex_lock(&lock);
  for (;;) {
    if (!held_len) {
      pthread_cond_wait(&wake, &lock);
      continue;
    }
    if (now_ns() < held_due) {
      timespec due{static_cast<time_t>(held_due / 1000000000LL), static_cast<long>(held_due % 1000000000LL)};
      pthread_cond_timedwait(&wake, &lock, &due);
      continue;
    }
    std::size_t n = held_len;
    uint64_t gen = held_generation;
    std::memcpy(text, held, n);
    held_len = 0;
    pthread_mutex_unlock(&lock);
    write_file(text, n, gen);
    pthread_mutex_lock(&lock);
  }
  return nullptr;
}

// Started with every signal blocked, so the program's own handling of
// them stays with the main thread.
void start_writer() {
  if (writer_running) return;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&wake, &attr);
  pthread_condattr_destroy(&attr);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t t;
  writer_running = pthread_create(&t, nullptr, writer, nullptr) == 0;
  if (writer_running) pthread_detach(t);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void drop_held() {
  pthread_mutex_lock(&lock);
  held_len = 0;
  pthread_mutex_unlock(&lock);
}

// Writes the contents now, from this thread; what was held back is older.
void save_now(bool end) {
  static char text[TEXT_MAX];
  std::size_t n = make_text(text, end);
  if (!n) return;
  drop_held();
  write_file(text, n, ++generation);
}

void hold_back() {
  start_writer();
  pthread_mutex_lock(&lock);
  std::size_t n = make_text(held, false);
  held_len = n;
  held_generation = ++generation;
  held_due = last_save_ns + INTERVAL_NS;
  pthread_cond_signal(&wake);
  pthread_mutex_unlock(&lock);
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
  text_lines lines{text_span{data, data + n}};
  text_span key, rest, word;
  while (next_setting(lines, key, rest)) {
    if (word_is(key, "now")) continue;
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
    if (problem) line_problem(lines, problem);
  }
  if (why) *why = lines.why;
  return lines.all;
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
  drop_held();
  pthread_mutex_lock(&file_lock);
  keeping = p != nullptr && std::strlen(p) < sizeof path;
  if (keeping) {
    std::strcpy(path, p);
  } else {
    path[0] = 0;
  }
  warned = false;
  pthread_mutex_unlock(&file_lock);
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
  if (!keeping) return;
  if (now_ns() - last_save_ns >= INTERVAL_NS) {
    save_now(false);
  } else {
    hold_back();
  }
}

void state_save() {
  if (keeping) save_now(false);
}

void state_end() {
  if (keeping) save_now(true);
  keeping = false;
}
