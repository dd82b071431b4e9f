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
// out. A change within that time is held back: a copy of the registers,
// the EEPROM and the few "now" lines is taken at once, and a writer thread
// of its own turns the last copy into the file's text and writes it when
// its time comes, so the file is current also while the program waits for
// the operator, and a burst of changes costs a copy each, not a text each.
// That thread only ever sees such copies, never the monitor. Each write
// goes through a temporary file of a fresh name beside the file, created
// exclusively (a link placed there is never followed), then renamed over
// the old one, so a run that is cut off leaves either the old or the new
// state, never half of one.
//
// The file is the monitor of one program at a time: the running program
// holds a whole-file lock on it (each new file is locked before it
// replaces the old one), and a second program is refused, naming the
// process that holds it. A save that fails while the program runs is not
// reported on the screen (a line there would wreck it): the program's
// closing line says so.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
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
#include <string>

#include "platform/lock_holder.h"
#include "platform/messages.h"
#include "platform/temp_file.h"
#include "platform/write_all.h"
#include "platform/term.h"
#include "sim/control_file.h"
#include "sim/sim_internal.h"
#include "sim/text_scan.h"

namespace {

constexpr std::size_t FILE_MAX = 1 << 20;
constexpr std::size_t TEXT_MAX = 16384;  // a whole state file, with room
constexpr long long INTERVAL_NS = SIM_SAVE_INTERVAL_MS * 1000000LL;

// What a file is made from: the cells, and the rest of the text as it
// was when the copy was taken.
struct state_copy {
  int family = 0;
  bool end = false;  // the last file of a run: no process, nothing in effect
  long long applied = 0;
  uint16_t mode_word = 0;
  uint16_t dac[64] = {};
  uint16_t ee[768] = {};
  std::size_t now_len = 0;
  char now[2048] = {};  // the "now" lines
};

// The main thread's side.
bool keeping = false;  // the file is this run's to load and save
uint64_t generation = 0;

// Shared with the writer thread: `lock` guards the held copy, and
// `file_lock` every write of the file, the path, what was written last,
// the lock on the file and what went wrong.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t file_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wake;
bool writer_running = false;
state_copy held;
bool held_any = false;
uint64_t held_generation = 0;
long long held_due = 0;
char path[4096];
uint64_t written_generation = 0;
int claim_fd = -1;        // the file this run holds the lock on; -1: none
bool claim_made = false;  // the claim made the file (empty)
int last_error = 0;       // why the last write failed; 0: it did not
int first_error = 0;      // why the first write that failed did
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
  // The signal line is made again only when the signal changes: frames
  // that change the EEPROM make these lines each time, and numbers with
  // a fraction are the dearest part of them.
  const sim_signal& s = m.signal;
  static sim_signal shown{-1.0, -1.0, false, false};
  static char signal_line[96];
  if (s.fh_khz != shown.fh_khz || s.fv_hz != shown.fv_hz || s.h_positive != shown.h_positive ||
      s.v_positive != shown.v_positive) {
    std::snprintf(signal_line, sizeof signal_line, "now signal %.3f kHz %.3f Hz %c%c\n", s.fh_khz, s.fv_hz,
                  s.h_positive ? '+' : '-', s.v_positive ? '+' : '-');
    shown = s;
  }
  std::fputs(signal_line, f);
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
// and `digits` hexadecimal digits.
char* put_cells(char* out, const uint16_t* cells, int n, int digits) {
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < n; ++i) {
    *out++ = ' ';
    for (int d = digits - 1; d >= 0; --d) *out++ = hex[(cells[i] >> (4 * d)) & 0xF];
  }
  *out++ = '\n';
  return out;
}

// Takes the copy a file is made from. The main thread.
void take_copy(state_copy& c, bool end) {
  const sim_monitor& m = sim_mon();
  c.family = m.family;
  c.end = end;
  c.applied = control_applied();
  c.mode_word = m.mode_word;
  std::memcpy(c.dac, m.dac, sizeof c.dac);
  std::memcpy(c.ee, m.ee, sizeof c.ee);
  c.now_len = 0;
  if (end) return;
  // One stream over one buffer for the whole run, started again each time.
  static char lines[sizeof c.now];
  static FILE* f = fmemopen(lines, sizeof lines, "w");
  if (!f) return;
  std::rewind(f);
  put_now(f);
  long n = std::ftell(f);
  if (std::fflush(f) == 0 && !std::ferror(f) && n > 0 && static_cast<std::size_t>(n) < sizeof c.now) {
    std::memcpy(c.now, lines, static_cast<std::size_t>(n));
    c.now_len = static_cast<std::size_t>(n);
  }
}

// The file's text made from a copy (TEXT_MAX always holds it); its length.
// Either thread.
std::size_t make_text(char* text, const state_copy& c) {
  char* p = text;
  p += std::snprintf(p, 128, "# simulated monitor state: registers and EEPROM, hexadecimal\nfamily %s\n",
                     sim_family_name(c.family));
  if (!c.end) p += std::snprintf(p, 32, "pid %ld\n", static_cast<long>(getpid()));
  p += std::snprintf(p, 64, "applied %lld\nmode %04x\n", c.applied, c.mode_word);
  for (int r = 0; r < register_count(c.family); r += 16) {
    p += std::snprintf(p, 16, "dac %02x", r);
    p = put_cells(p, c.dac + r, std::min(16, register_count(c.family) - r), 2);
  }
  for (int a = 0; a < cell_count(c.family); a += 16) {
    p += std::snprintf(p, 16, "ee %03x", a);
    p = put_cells(p, c.ee + a, 16, c.family == SIM_P4N ? 2 : 4);
  }
  std::memcpy(p, c.now, c.now_len);
  p += c.now_len;
  return static_cast<std::size_t>(p - text);
}

// Puts a text of generation `gen` into the file, unless a newer one is
// there already. A claimed file stays locked: the new file is locked
// before it takes the old one's place. False when the write failed.
// Either thread.
bool write_file(const char* text, std::size_t n, uint64_t gen) {
  bool failed = false;
  pthread_mutex_lock(&file_lock);
  if (gen > written_generation && path[0]) {
    char temp[sizeof path + 16];
    int fd = temp_file_beside(path, temp, sizeof temp, new_file_mode());
    bool ok = fd >= 0 && write_all(fd, text, n);
    if (ok && claim_fd >= 0) ok = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ok) ok = std::rename(temp, path) == 0;
    int err = errno;
    if (ok) {
      written_generation = gen;
      last_save_ns = now_ns();
      ++saves;
      last_error = 0;
      if (claim_fd >= 0) {
        ::close(claim_fd);
        claim_fd = fd;
        fd = -1;
      }
    } else {
      last_error = err ? err : EIO;
      if (!first_error) first_error = last_error;
      failed = true;
      if (fd >= 0) std::remove(temp);
    }
    if (fd >= 0) ::close(fd);
  }
  pthread_mutex_unlock(&file_lock);
  return !failed;
}

void* writer(void*) {
  static state_copy copy;
  static char text[TEXT_MAX];
  pthread_mutex_lock(&lock);
  for (;;) {
    if (!held_any) {
      pthread_cond_wait(&wake, &lock);
      continue;
    }
    if (now_ns() < held_due) {
      timespec due{static_cast<time_t>(held_due / 1000000000LL), static_cast<long>(held_due % 1000000000LL)};
      pthread_cond_timedwait(&wake, &lock, &due);
      continue;
    }
    uint64_t gen = held_generation;
    copy = held;
    held_any = false;
    pthread_mutex_unlock(&lock);
    write_file(text, make_text(text, copy), gen);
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
  held_any = false;
  pthread_mutex_unlock(&lock);
}

// Writes the file now, from this thread; what was held back is older.
// False when the write failed.
bool save_now(bool end) {
  static state_copy copy;
  static char text[TEXT_MAX];
  take_copy(copy, end);
  drop_held();
  return write_file(text, make_text(text, copy), ++generation);
}

void hold_back() {
  start_writer();
  pthread_mutex_lock(&lock);
  take_copy(held, false);
  // A writer that already waits for a held copy's time needs no wake-up
  // (the time stays the same).
  bool waiting = held_any;
  held_any = true;
  held_generation = ++generation;
  held_due = last_save_ns + INTERVAL_NS;
  if (!waiting) pthread_cond_signal(&wake);
  pthread_mutex_unlock(&lock);
}

// Lets the file go: the lock is released, and the claim no longer made it.
void release_claim() {
  pthread_mutex_lock(&file_lock);
  if (claim_fd >= 0) ::close(claim_fd);
  claim_fd = -1;
  claim_made = false;
  pthread_mutex_unlock(&file_lock);
}

// The closing line of a run in which a save failed: whether the last save
// still made it.
void note_failed_saves(bool last_ok, int err) {
  char line[sizeof path + 256];
  if (last_ok) {
    std::snprintf(line, sizeof line,
                  "%s: the simulated monitor's state could not be saved while the program ran (%s); it was "
                  "saved at the end",
                  path, std::strerror(err));
  } else {
    std::snprintf(line, sizeof line,
                  "%s: cannot save the simulated monitor's state (%s); the changes since its last save are lost",
                  path, std::strerror(err));
  }
  const char* before = term_end_note_text();
  if (*before) {
    std::string both = std::string(before) + "\n" + line;
    term_end_note(both.c_str());
  } else {
    term_end_note(line);
  }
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
  release_claim();
  pthread_mutex_lock(&file_lock);
  keeping = p != nullptr && std::strlen(p) < sizeof path;
  if (keeping) {
    std::strcpy(path, p);
  } else {
    path[0] = 0;
  }
  last_error = 0;
  first_error = 0;
  pthread_mutex_unlock(&file_lock);
  last_save_ns = 0;
}

bool state_claim() {
  if (!keeping) return true;
  for (int tries = 0; tries < 10; ++tries) {
    bool made = false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      // Made empty, to be locked before anything is written; an empty file
      // counts as none.
      fd = ::open(path, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      made = fd >= 0;
      if (fd < 0 && errno == EEXIST) continue;
    }
    // A file that cannot be opened is left to the load to report.
    if (fd < 0) return true;
    struct stat held_st, now_st;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      bool known = fstat(fd, &held_st) == 0;
      ::close(fd);
      if (e == EWOULDBLOCK) {
        report_in_use(path, known ? lock_holder(held_st) : 0);
      } else {
        platform_error(path, "cannot lock: %s", std::strerror(e));
      }
      keeping = false;
      return false;
    }
    // Locked, but perhaps a file that its holder has just replaced: then
    // the new one is the one to take.
    if (fstat(fd, &held_st) == 0 && stat(path, &now_st) == 0 && held_st.st_dev == now_st.st_dev &&
        held_st.st_ino == now_st.st_ino) {
      pthread_mutex_lock(&file_lock);
      claim_fd = fd;
      claim_made = made;
      pthread_mutex_unlock(&file_lock);
      return true;
    }
    ::close(fd);
  }
  return true;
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
    release_claim();
    return false;
  }
  if (text.empty()) return false;  // made by a claim that went no further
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
    release_claim();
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
    release_claim();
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

bool state_start_save() {
  if (!keeping || save_now(false)) return true;
  pthread_mutex_lock(&file_lock);
  int err = last_error;
  bool made = claim_made;
  pthread_mutex_unlock(&file_lock);
  platform_error(path, "cannot keep the simulated monitor's state: %s", std::strerror(err));
  if (made) std::remove(path);
  keeping = false;
  release_claim();
  return false;
}

void state_save() {
  if (keeping) save_now(false);
}

void state_end() {
  if (keeping) {
    bool ok = save_now(true);
    pthread_mutex_lock(&file_lock);
    int err = first_error;
    pthread_mutex_unlock(&file_lock);
    if (err) note_failed_saves(ok, err);
  }
  keeping = false;
  release_claim();
}
