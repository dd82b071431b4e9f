// The simulated monitor's registers and EEPROM kept between runs in a
// plain text file (the programs use "kq5sim.txt" or "p4nsim.txt" in the
// current directory). Hexadecimal throughout:
//
//   # simulated monitor state
//   family kq5
//   mode 0000
//   dac 00 80 80 ...        16 registers a line, after their first number
//   ee 000 8080 8081 ...    16 EEPROM cells a line, after their address
//   pid 4711                only while a program runs this monitor
//   applied 12              the last control-file change it applied
//   now ...                 what the simulator has in effect, for monsim
//                           show; not read back
//
// At the start the file is written whole in this layout, in which every
// register and EEPROM cell has a place of its own width, through a
// temporary file of a fresh name beside it (created exclusively, so a
// link placed there is never followed) that is renamed over the old one:
// a start that is cut off leaves the old file or the new one, never half
// of one. Through a symbolic link it is the link's target that is
// replaced, with the target's permissions. From then on the file is never
// replaced: the first part, the family and the cells, is mapped into
// memory shared with the file, and every change of a cell is written into
// its place at once, so the file holds every cell the monitor was sent
// even when the program is killed outright (the kernel keeps what was
// written to the mapping). The rest, the process, the last control change
// and the "now" lines, is written after the cells at most every
// SIM_SAVE_INTERVAL_MS while frames change the monitor, and on the way
// out. A change within that time is held back: a copy of the few "now"
// lines is taken (within a burst of changes every millisecond, and as the
// program goes to wait for its input), and a writer thread of its own
// writes the last copy when its time comes, so the file is current also
// while the program waits for the operator. That thread only ever sees
// such copies, never the monitor.
//
// The file is the monitor of one program at a time: the running program
// holds a whole-file lock on it (the new file is locked before it
// replaces the old one), and a second program is refused, naming the
// process that holds it. A save that fails while the program runs is not
// reported on the screen (a line there would wreck it): the program's
// closing line says so.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/mman.h>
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

#include "platform/dos_file.h"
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
constexpr std::size_t HEAD_MAX = 8192;  // the family and the cells, with room
constexpr std::size_t TAIL_MAX = 4096;  // the process, the control change and the "now" lines
constexpr long long INTERVAL_NS = SIM_SAVE_INTERVAL_MS * 1000000LL;
constexpr long long COPY_EVERY_NS = 1000000;  // within a burst of changes

// What the part of the file after the cells is made from, as it was when
// the copy was taken.
struct state_copy {
  bool end = false;  // the last save of a run: no process, nothing in effect
  long long applied = 0;
  std::size_t now_len = 0;
  char now[2048] = {};  // the "now" lines
};

// The main thread's side.
bool keeping = false;  // the file is this run's to load and save
uint64_t generation = 0;
bool stale = false;      // changes since the last copy of the "now" lines
long long copied_ns = 0;  // when that copy was taken
// The cells as the file holds them, and where each one's digits are in
// the mapped first part of the file.
uint16_t file_mode_word = 0;
uint16_t file_dac[64] = {};
uint16_t file_ee[768] = {};
uint32_t mode_at = 0;
uint32_t dac_at[64] = {};
uint32_t ee_at[768] = {};
int ee_digits = 4;
char* head = nullptr;  // the mapping; nullptr: none
std::size_t head_len = 0;

// Shared with the writer thread: `lock` guards the held copy, and
// `file_lock` every write of the file, the paths, what was written last,
// the file and its lock, and what went wrong.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t file_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wake;
bool writer_running = false;
state_copy held;
bool held_any = false;
uint64_t held_generation = 0;
long long held_due = 0;
char path[4096];    // the file as it was named, for messages
char target[4096];  // the file written: through symbolic links
uint64_t written_generation = 0;
int file_fd = -1;         // the file this run holds the lock on and writes; -1: none
bool claim_made = false;  // the claim made the file (empty)
std::size_t tail_len = 0;  // the length of what follows the cells in the file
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
  if (x.stall_rate > 0 && x.stall_us > 0) {
    std::snprintf(item, sizeof item, "stall %g x %ld us", x.stall_rate, x.stall_us);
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

// A cell's hexadecimal digits, put in place with one store (a program
// killed in the middle leaves the old cell or the new one).
void put_digits(char* at, unsigned v, int digits) {
  static const char hex[] = "0123456789abcdef";
  char d[4];
  for (int i = 0; i < digits; ++i) d[i] = hex[(v >> (4 * (digits - 1 - i))) & 0xF];
  if (digits == 4) {
    std::memcpy(at, d, 4);
  } else {
    std::memcpy(at, d, 2);
  }
}

// The cells of a "dac" or "ee" line and its line break, each as a blank
// and `digits` hexadecimal digits; where each cell's digits went, from
// `base`.
char* put_cells(char* out, const char* base, const uint16_t* cells, uint32_t* at, int n, int digits) {
  for (int i = 0; i < n; ++i) {
    *out++ = ' ';
    at[i] = static_cast<uint32_t>(out - base);
    put_digits(out, cells[i], digits);
    out += digits;
  }
  *out++ = '\n';
  return out;
}

// The first part of the file, the family and every cell, as the monitor
// has them now (HEAD_MAX always holds it); its length. Notes what the
// file holds and where. The main thread.
std::size_t make_head(char* text) {
  const sim_monitor& m = sim_mon();
  char* p = text;
  p += std::snprintf(p, 128, "# simulated monitor state: registers and EEPROM, hexadecimal\nfamily %s\nmode ",
                     sim_family_name(m.family));
  mode_at = static_cast<uint32_t>(p - text);
  put_digits(p, m.mode_word, 4);
  p += 4;
  *p++ = '\n';
  int registers = register_count(m.family);
  for (int r = 0; r < registers; r += 16) {
    p += std::snprintf(p, 16, "dac %02x", r);
    p = put_cells(p, text, m.dac + r, dac_at + r, std::min(16, registers - r), 2);
  }
  ee_digits = m.family == SIM_P4N ? 2 : 4;
  for (int a = 0; a < cell_count(m.family); a += 16) {
    p += std::snprintf(p, 16, "ee %03x", a);
    p = put_cells(p, text, m.ee + a, ee_at + a, 16, ee_digits);
  }
  file_mode_word = m.mode_word;
  std::memcpy(file_dac, m.dac, sizeof file_dac);
  std::memcpy(file_ee, m.ee, sizeof file_ee);
  return static_cast<std::size_t>(p - text);
}

// Puts every cell that changed since the last time into its place in the
// mapped file. The main thread.
void put_changed_cells() {
  if (!head) return;
  const sim_monitor& m = sim_mon();
  if (m.mode_word != file_mode_word) {
    put_digits(head + mode_at, m.mode_word, 4);
    file_mode_word = m.mode_word;
  }
  int registers = register_count(m.family);
  if (std::memcmp(m.dac, file_dac, sizeof file_dac[0] * static_cast<std::size_t>(registers)) != 0) {
    for (int r = 0; r < registers; ++r)
      if (m.dac[r] != file_dac[r]) {
        put_digits(head + dac_at[r], m.dac[r], 2);
        file_dac[r] = m.dac[r];
      }
  }
  // Sixteen cells at a time: a store changes one or two.
  for (int a = 0; a < cell_count(m.family); a += 16) {
    if (std::memcmp(m.ee + a, file_ee + a, sizeof file_ee[0] * 16) == 0) continue;
    for (int i = a; i < a + 16; ++i)
      if (m.ee[i] != file_ee[i]) {
        put_digits(head + ee_at[i], m.ee[i], ee_digits);
        file_ee[i] = m.ee[i];
      }
  }
}

// Takes the copy the rest of the file is made from. The main thread.
void take_copy(state_copy& c, bool end) {
  c.end = end;
  c.applied = control_applied();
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

// What follows the cells, made from a copy (TAIL_MAX always holds it);
// its length. Either thread.
std::size_t make_tail(char* text, const state_copy& c) {
  char* p = text;
  if (!c.end) p += std::snprintf(p, 32, "pid %ld\n", static_cast<long>(getpid()));
  p += std::snprintf(p, 64, "applied %lld\n", c.applied);
  std::memcpy(p, c.now, c.now_len);
  p += c.now_len;
  return static_cast<std::size_t>(p - text);
}

// A write that went through, or why it did not. Under file_lock.
void note_write(bool ok, int err, uint64_t gen) {
  if (ok) {
    written_generation = gen;
    last_save_ns = now_ns();
    ++saves;
    last_error = 0;
  } else {
    last_error = err ? err : EIO;
    if (!first_error) first_error = last_error;
  }
}

// The permissions the new file gets: those of the file it replaces.
mode_t kept_mode(int fd) {
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  if (stat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return new_file_mode();
}

// The start's save: the whole file made anew and put in place of the old
// one, then its cells mapped. A claimed file stays locked: the new file
// is locked before it takes the old one's place. False when it failed.
// The main thread.
bool write_whole(const char* text, std::size_t n, std::size_t cells_len, uint64_t gen) {
  pthread_mutex_lock(&file_lock);
  char temp[sizeof target + 16];
  int fd = temp_file_beside(target, temp, sizeof temp, kept_mode(file_fd));
  bool ok = fd >= 0 && write_all(fd, text, n);
  if (ok && file_fd >= 0) ok = flock(fd, LOCK_EX | LOCK_NB) == 0;
  void* map = MAP_FAILED;
  if (ok) {
    map = mmap(nullptr, cells_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ok = map != MAP_FAILED;
  }
  if (ok) ok = std::rename(temp, target) == 0;
  int err = errno;
  note_write(ok, err, gen);
  if (ok) {
    if (file_fd >= 0) ::close(file_fd);
    file_fd = fd;
    head = static_cast<char*>(map);
    head_len = cells_len;
    tail_len = n - cells_len;
  } else {
    if (map != MAP_FAILED) munmap(map, cells_len);
    if (fd >= 0) {
      std::remove(temp);
      ::close(fd);
    }
  }
  pthread_mutex_unlock(&file_lock);
  return ok;
}

// Writes all n bytes at `offset`, going on after a write cut short or
// interrupted.
bool pwrite_all(int fd, const char* data, std::size_t n, off_t offset) {
  while (n > 0) {
    ssize_t w = pwrite(fd, data, n, offset);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
    offset += w;
  }
  return true;
}

// Writes what follows the cells, unless a newer one is there already.
// The old rest is first overwritten with the new one and blank lines,
// which the reader passes over, then cut off, so the file reads as a
// whole one at every moment. False when the write failed. Either thread.
bool write_tail(const state_copy& c, uint64_t gen) {
  static char text[TAIL_MAX + TAIL_MAX];
  pthread_mutex_lock(&file_lock);
  bool ok = true;
  // Before the start's save there is no file of this run's to write.
  if (gen > written_generation && head) {
    std::size_t n = make_tail(text, c);
    std::size_t padded = std::min(std::max(n, tail_len), sizeof text);
    std::memset(text + n, '\n', padded - n);
    ok = pwrite_all(file_fd, text, padded, static_cast<off_t>(head_len)) &&
         ftruncate(file_fd, static_cast<off_t>(head_len + n)) == 0;
    int err = errno;
    // After a write that failed, part of it may be there.
    struct stat st;
    if (ok) {
      tail_len = n;
    } else if (fstat(file_fd, &st) == 0 && st.st_size > static_cast<off_t>(head_len)) {
      tail_len = static_cast<std::size_t>(st.st_size) - head_len;
    }
    note_write(ok, err, gen);
  }
  pthread_mutex_unlock(&file_lock);
  return ok;
}

void* writer(void*) {
  static state_copy copy;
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
    write_tail(copy, gen);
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

// Writes what follows the cells now, from this thread; what was held back
// is older. False when the write failed.
bool save_now(bool end) {
  static state_copy copy;
  put_changed_cells();
  take_copy(copy, end);
  stale = false;
  drop_held();
  return write_tail(copy, ++generation);
}

void hold_back() {
  start_writer();
  pthread_mutex_lock(&lock);
  take_copy(held, false);
  copied_ns = now_ns();
  stale = false;
  // A writer that already waits for a held copy's time needs no wake-up
  // (the time stays the same).
  bool waiting = held_any;
  held_any = true;
  held_generation = ++generation;
  held_due = last_save_ns + INTERVAL_NS;
  if (!waiting) pthread_cond_signal(&wake);
  pthread_mutex_unlock(&lock);
}

// Lets the file go: the mapping is gone, the lock released, and the claim
// no longer made it.
void release_claim() {
  pthread_mutex_lock(&file_lock);
  if (head) munmap(head, head_len);
  head = nullptr;
  head_len = 0;
  tail_len = 0;
  if (file_fd >= 0) ::close(file_fd);
  file_fd = -1;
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

bool sim_state_writable(const char* given, int* err) {
  // Through symbolic links: the target is the file written, in its own
  // directory.
  char file[4096];
  if (!dos_through_links(given, file, sizeof file)) std::snprintf(file, sizeof file, "%s", given);
  struct stat st;
  if (stat(file, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      *err = EISDIR;
      return false;
    }
    // A file no one may write is a monitor to be kept as it is, whoever
    // runs the program (root included).
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      *err = EACCES;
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
  } else {
    std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - file), file);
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
    // A link that leads nowhere (a loop) is left to the load to report.
    if (!dos_through_links(p, target, sizeof target)) std::strcpy(target, p);
  } else {
    path[0] = 0;
    target[0] = 0;
  }
  last_error = 0;
  first_error = 0;
  pthread_mutex_unlock(&file_lock);
  last_save_ns = 0;
  stale = false;
  copied_ns = 0;
}

bool state_claim() {
  if (!keeping) return true;
  for (int tries = 0; tries < 10; ++tries) {
    bool made = false;
    int fd = ::open(target, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      // Made empty, to be locked before anything is written; an empty file
      // counts as none.
      fd = ::open(target, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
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
    if (fstat(fd, &held_st) == 0 && stat(target, &now_st) == 0 && held_st.st_dev == now_st.st_dev &&
        held_st.st_ino == now_st.st_ino) {
      pthread_mutex_lock(&file_lock);
      file_fd = fd;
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
  if (!sim_state_writable(target, &err)) {
    std::fprintf(stderr, "%s: cannot be replaced (%s); the simulated monitor starts from it and saves nothing\n",
                 path, std::strerror(err));
    keeping = false;
    release_claim();
  }
  return true;
}

void state_changed() {
  if (!keeping) return;
  put_changed_cells();
  long long now = now_ns();
  if (now - last_save_ns >= INTERVAL_NS) {
    save_now(false);
  } else if (now - copied_ns >= COPY_EVERY_NS) {
    hold_back();
  } else {
    // Within a burst the "now" lines, dearer to make than the frame that
    // changed them, are copied every COPY_EVERY_NS, and when the program
    // next waits for its input.
    stale = true;
  }
}

void state_waiting() {
  if (!keeping || !stale) return;
  if (now_ns() - last_save_ns >= INTERVAL_NS) {
    save_now(false);
  } else {
    hold_back();
  }
}

bool state_start_save() {
  if (!keeping) return true;
  static char text[HEAD_MAX + TAIL_MAX];
  static state_copy copy;
  drop_held();
  std::size_t cells_len = make_head(text);
  take_copy(copy, false);
  if (write_whole(text, cells_len + make_tail(text + cells_len, copy), cells_len, ++generation)) return true;
  pthread_mutex_lock(&file_lock);
  int err = last_error;
  bool made = claim_made;
  pthread_mutex_unlock(&file_lock);
  platform_error(path, "cannot keep the simulated monitor's state: %s", std::strerror(err));
  if (made) std::remove(target);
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
