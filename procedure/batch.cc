// The command run: the terminal it runs with, the progress line, and the
// commands both programs share.
#include "procedure/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "link/link.h"
#include "platform/dos_file.h"
#include "platform/messages.h"
#include "platform/term.h"
#include "platform/term_modes.h"

namespace {

const image_format* program_image = nullptr;
const backup_format* program_backup = nullptr;
void (*program_info_snapshot)(FILE* out) = nullptr;

// ---- the progress line ----------------------------------------------------------

constexpr long PROGRESS_INTERVAL_MS = 100;
constexpr int BAR_WIDTH = 30;

struct progress_line {
  bool wanted = false;  // standard error is a terminal and the run is not quiet
  bool drawn = false;   // the line is on the screen, not yet ended
  const char* what = "";
  int total = 1;
  int done = 0;
  timespec start{};
  timespec last{};
};

progress_line progress;

long ms_between(const timespec& a, const timespec& b) {
  return (b.tv_sec - a.tv_sec) * 1000L + (b.tv_nsec - a.tv_nsec) / 1000000L;
}

void progress_draw(const timespec& now) {
  int percent = progress.total > 0 ? progress.done * 100 / progress.total : 100;
  char bar[BAR_WIDTH + 1];
  int filled = percent * BAR_WIDTH / 100;
  for (int i = 0; i < BAR_WIDTH; i++) bar[i] = i < filled ? '#' : '.';
  bar[BAR_WIDTH] = '\0';
  double seconds = static_cast<double>(ms_between(progress.start, now)) / 1000.0;
  std::fprintf(stderr, "\r%s [%s] %3d%% %6.1fs", progress.what, bar, percent, seconds);
  std::fflush(stderr);
  progress.drawn = true;
  progress.last = now;
}

// Ends a drawn progress line where it stands, so that a message starts on
// a line of its own.
void progress_break() {
  if (!progress.drawn) return;
  std::fputc('\n', stderr);
  progress.drawn = false;
}

// ---- the terminal of a command run ------------------------------------------------

const char LINK_QUESTION[] = "OK ? enter CRLF";

// Nothing is drawn and nobody answers. What the link prints when it
// fails (its report and its question) is gathered here; when the link
// waits for the answer, the report goes to standard error, one
// "PROG: line" a line, and the read meets the end of input.
struct batch_terminal : term_backend {
  char text[2048];
  std::size_t len = 0;

  void write(const char* data, std::size_t n) override {
    if (n > sizeof text - len) n = sizeof text - len;
    std::memcpy(text + len, data, n);
    len += n;
  }

  void report() {
    term_flush();
    const char* p = text;
    const char* end = text + len;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* line_end = nl ? nl : end;
      char line[256];
      std::size_t n = 0;
      for (const char* q = p; q < line_end && n + 1 < sizeof line; q++)
        if (*q != '\a' && *q != '\r') line[n++] = *q;
      line[n] = '\0';
      if (char* question = std::strstr(line, LINK_QUESTION)) *question = '\0';
      n = std::strlen(line);
      while (n > 0 && line[n - 1] == ' ') line[--n] = '\0';
      if (n > 0) {
        progress_break();
        std::fprintf(stderr, "%s: %s\n", platform_program_name(), line);
      }
      p = line_end + 1;
    }
    len = 0;
  }

  int key_read() override {
    report();
    return TERM_EOF;
  }
  bool key_ready() override { return true; }
  int line_read() override {
    report();
    return TERM_EOF;
  }
  void poll_signals() override { term_act_on_signals(); }
  // A resized window or a resume after Ctrl-Z: there is no screen to
  // paint, only the progress line, which its next draw puts right.
  void repaint(const char*, std::size_t) override {}

  // What is still to say goes out first: the link's report, the end of
  // the progress line, and the closing line (how far a load cut short
  // got).
  void finish() {
    report();
    progress_break();
    std::fputs(term_end_note_shown(), stderr);
    std::fflush(stdout);
  }

  [[noreturn]] void end(int status) override {
    finish();
    std::exit(status);
  }

  // Ended by a signal, the run dies of it, so that a calling script sees
  // the signal and stops.
  [[noreturn]] void end_signal(int sig) override {
    finish();
    term_die_of(sig);
  }
};

batch_terminal the_terminal;

// ---- the shared commands ------------------------------------------------------------

const char* file_label(const char* name, bool output) {
  if (std::strcmp(name, "-") != 0) return name;
  return output ? "standard output" : "standard input";
}

// The reason an image file could not be used, as "PROG: FILE: reason".
batch_result file_failed(const char* name, bool output, image_file_result r) {
  const char* label = file_label(name, output);
  switch (r) {
    case IMAGE_FILE_DATA_ERROR:
      platform_error(label, "not an EEPROM image (%d hexadecimal values of 16 bits at most); nothing was sent",
                     program_image->count);
      break;
    case IMAGE_FILE_AMBIGUOUS:
      platform_error(label, "more than one file of this name, in different letter case; nothing was done");
      break;
    case IMAGE_FILE_OPEN_ERROR:
      platform_error(label, "cannot %s: %s", output ? "create" : "open",
                     errno ? std::strerror(errno) : "not a regular file that may be written");
      break;
    case IMAGE_FILE_WRITE_ERROR_IN_PLACE:
      platform_error(label, "write error: %s; no temporary file could be made beside it, so it was written in place and is left empty, not half written",
                     errno ? std::strerror(errno) : "the file could not be completed");
      break;
    default:
      platform_error(label, "write error: %s; an older file of that name is left as it was",
                     errno ? std::strerror(errno) : "the file could not be completed");
      break;
  }
  return BATCH_FAILED;
}

// Standard input as the image's reader takes it: read as it comes (a
// pipe is not read on beyond the image), and keeping the last bytes read,
// so that the reader may step back over the characters after a number
// that turned out to be none of it ("0x" before a blank) as it does in a
// file: the same text reads the same from either.
struct stdin_stream {
  static constexpr std::size_t KEPT = 65536;  // far more than the reader's buffer
  char kept[KEPT];
  std::size_t kept_len = 0;  // bytes in kept[], the last of them read last
  off64_t kept_start = 0;    // the position of kept[0] in the input
  off64_t position = 0;      // where the reader is
};

stdin_stream the_stdin;

// A signal that comes in while the input is awaited (a slow producer,
// nobody typing) is acted on at once: one that ends the run ends it, and
// after a stop and resume the reading goes on, where a plain read would
// see the input end.
ssize_t stdin_read(void* cookie, char* buf, std::size_t size) {
  stdin_stream* s = static_cast<stdin_stream*>(cookie);
  off64_t kept_end = s->kept_start + static_cast<off64_t>(s->kept_len);
  if (s->position < kept_end) {
    std::size_t at = static_cast<std::size_t>(s->position - s->kept_start);
    std::size_t n = std::min(size, s->kept_len - at);
    std::memcpy(buf, s->kept + at, n);
    s->position += static_cast<off64_t>(n);
    return static_cast<ssize_t>(n);
  }
  if (size > stdin_stream::KEPT / 2) size = stdin_stream::KEPT / 2;
  ssize_t n;
  for (;;) {
    n = read(STDIN_FILENO, buf, size);
    if (n >= 0 || errno != EINTR) break;
    term_poll_signals();
  }
  if (n <= 0) return n;
  std::size_t got = static_cast<std::size_t>(n);
  if (s->kept_len + got > stdin_stream::KEPT) {
    std::size_t drop = s->kept_len + got - stdin_stream::KEPT;
    std::memmove(s->kept, s->kept + drop, s->kept_len - drop);
    s->kept_len -= drop;
    s->kept_start += static_cast<off64_t>(drop);
  }
  std::memcpy(s->kept + s->kept_len, buf, got);
  s->kept_len += got;
  s->position += n;
  return n;
}

// Only back into what is kept, or forward to what has been read.
int stdin_seek(void* cookie, off64_t* offset, int whence) {
  stdin_stream* s = static_cast<stdin_stream*>(cookie);
  off64_t to = whence == SEEK_SET ? *offset : whence == SEEK_CUR ? s->position + *offset : -1;
  if (to < s->kept_start || to > s->kept_start + static_cast<off64_t>(s->kept_len)) {
    errno = ESPIPE;
    return -1;
  }
  s->position = to;
  *offset = to;
  return 0;
}

// Standard input as a file that reads through stdin_read and steps back
// through stdin_seek, so that its readers take it as they take a file.
FILE* stdin_open() {
  errno = 0;
  return fopencookie(&the_stdin, "r", cookie_io_functions_t{stdin_read, nullptr, stdin_seek, nullptr});
}

// The whole image file (or standard input) read and checked, by the same
// reader.
image_file_result read_image(const char* name, uint16_t* values) {
  if (std::strcmp(name, "-") != 0) return image_file_read_values(*program_image, name, values);
  FILE* in = stdin_open();
  if (!in) return IMAGE_FILE_OPEN_ERROR;
  bool ok = image_read_values(in, values, program_image->count);
  std::fclose(in);
  return ok ? IMAGE_FILE_OK : IMAGE_FILE_DATA_ERROR;
}

// A file written whole by `fill`, or standard output for "-".
batch_result store_output(const char* name, void (*fill)(FILE* fp, void* context), void* context) {
  if (std::strcmp(name, "-") != 0) {
    image_file_result r = image_file_write(name, fill, context);
    batch_progress_end();
    return r == IMAGE_FILE_OK ? BATCH_DONE : file_failed(name, true, r);
  }
  // Gathered first, so that the text starts below the finished progress
  // line when both go to one terminal.
  char* text = nullptr;
  std::size_t len = 0;
  FILE* held = open_memstream(&text, &len);
  if (!held) return file_failed(name, true, IMAGE_FILE_WRITE_ERROR);
  fill(held, context);
  std::fclose(held);
  batch_progress_end();
  errno = 0;
  std::fwrite(text, 1, len, stdout);
  std::free(text);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return file_failed(name, true, IMAGE_FILE_WRITE_ERROR);
  return BATCH_DONE;
}

void begin_transfer(const char* verb, const char* name) {
  static char what[96];
  std::snprintf(what, sizeof what, "%s %s", verb, name);
  batch_progress_begin(what, program_image->count);
}

void save_fill(FILE* fp, void*) {
  uint16_t values[IMAGE_MAX_VALUES];
  image_eeprom_read(*program_image, values, batch_image_step);
  image_values_print(fp, *program_image, values);
}

batch_result save_run(const char* name) {
  begin_transfer("save", name);
  return store_output(name, save_fill, nullptr);
}

batch_result load_run(const char* name) {
  // Read and checked whole before the first value is sent.
  uint16_t values[IMAGE_MAX_VALUES];
  image_file_result r = read_image(name, values);
  if (r != IMAGE_FILE_OK) return file_failed(name, false, r);
  begin_transfer("load", name);
  image_eeprom_write(*program_image, values, batch_image_step);
  batch_progress_end();
  return BATCH_DONE;
}

int compared = 0;

void compare_at(uint16_t address) {
  batch_progress(address);
  term_poll_signals();
}

void compare_difference(uint16_t address, uint16_t file, uint16_t eeprom) {
  progress_break();
  std::printf(IMAGE_DIFFERENCE_FORMAT, static_cast<unsigned>(address), static_cast<unsigned>(file),
              static_cast<unsigned>(eeprom));
  std::fflush(stdout);
}

batch_result compare_run(const char* name) {
  uint16_t values[IMAGE_MAX_VALUES];
  image_file_result r = read_image(name, values);
  if (r != IMAGE_FILE_OK) return file_failed(name, false, r);
  begin_transfer("compare", name);
  compared = image_eeprom_compare(*program_image, values, compare_at, compare_difference);
  batch_progress(program_image->count);
  batch_progress_end();
  return compared ? BATCH_DIFFERS : BATCH_DONE;
}

// ---- whole-EEPROM backups ----------------------------------------------------------

// One cell of a transfer done: the progress line moves, and a signal may
// end the run between two cells.
void transfer_step(uint16_t address) {
  batch_progress(address + 1);
  term_poll_signals();
}

void backup_fill(FILE* fp, void*) {
  uint16_t cells[BACKUP_MAX_CELLS];
  for (int a = 0; a < program_backup->cells; a++) {
    cells[a] = program_backup->read(static_cast<uint16_t>(a));
    transfer_step(static_cast<uint16_t>(a));
  }
  backup_print(fp, *program_backup, cells);
}

batch_result backup_run(const char* name) {
  static char what[96];
  std::snprintf(what, sizeof what, "backup %s", name);
  batch_progress_begin(what, program_backup->cells);
  return store_output(name, backup_fill, nullptr);
}

// The whole backup read and checked; false after saying why.
bool read_backup(const char* name, uint16_t* cells) {
  const bool dash = std::strcmp(name, "-") == 0;
  dos_lookup found = DOS_FOUND;
  errno = 0;
  FILE* in = dash ? stdin_open() : dos_open_read(name, &found);
  if (!in) {
    file_failed(name, false, found == DOS_AMBIGUOUS ? IMAGE_FILE_AMBIGUOUS : IMAGE_FILE_OPEN_ERROR);
    return false;
  }
  char why[200];
  backup_read_result r = backup_read(in, *program_backup, cells, why, sizeof why);
  std::fclose(in);
  if (r == BACKUP_OK) return true;
  platform_error(file_label(name, false), "not restored: %s; nothing was sent", why);
  return false;
}

// The restore under way, so that a run ending in the middle of it says how
// far it got once the terminal is restored.
bool restore_in_progress = false;
int restore_checked = 0;
int restore_written = 0;
bool restore_settling = false;

void note_restore_at_end() {
  if (!restore_in_progress) return;
  char line[160];
  std::snprintf(line, sizeof line,
                "EEPROM restore cut short: %d of %d cells checked, %d of them written%s; restore the backup again",
                restore_checked, program_backup->cells, restore_written,
                restore_settling ? ", the check of the whole EEPROM not finished" : "");
  term_end_note(line);
  restore_in_progress = false;
}

// Every cell back to what the backup holds. A cell is read first and
// written only when it holds something else, so that a restore after a few
// stray cells costs the EEPROM no wear elsewhere; with --verify the reads
// that differ are confirmed, every write is read back, and a last pass
// over the whole EEPROM mends what a damaged write spoilt.
batch_result restore_run(const char* name) {
  uint16_t cells[BACKUP_MAX_CELLS];
  if (!read_backup(name, cells)) return BATCH_FAILED;
  static bool end_hook_set = false;
  if (!end_hook_set) {
    term_at_end(note_restore_at_end);
    end_hook_set = true;
  }
  static char what[96];
  std::snprintf(what, sizeof what, "restore %s", name);
  batch_progress_begin(what, program_backup->cells);
  // The backup says what every cell should hold: the check's copy of the
  // EEPROM is the backup, not a read of cells about to be put right.
  eeprom_shadow_take(cells, program_backup->cells);
  const bool verifying = eeprom_shadow_kept();
  restore_in_progress = true;
  restore_checked = restore_written = 0;
  restore_settling = false;
  for (int a = 0; a < program_backup->cells; a++) {
    const uint16_t address = static_cast<uint16_t>(a);
    bool holds = verifying ? eeprom_cell_holds(address, cells[a]) : program_backup->read(address) == cells[a];
    if (!holds) {
      program_backup->write(address, cells[a]);
      restore_written++;
    }
    restore_checked = a + 1;
    transfer_step(address);
  }
  restore_settling = true;
  eeprom_settle();
  restore_in_progress = false;
  batch_progress_end();
  return BATCH_DONE;
}

batch_result info_run(const char*) {
  program_info_snapshot(stdout);
  std::fflush(stdout);
  return BATCH_DONE;
}

}  // namespace

const batch_command batch_shared_commands[] = {
    {"save", "FILE", "save the EEPROM image into FILE (- for standard output)", false, 1, nullptr, save_run},
    {"load", "FILE", "load the image in FILE into the EEPROM (- standard input)", false, 0, nullptr,
     load_run},
    {"compare", "FILE", "compare the EEPROM with the image in FILE", false, 0, nullptr,
     compare_run},
    {"info", nullptr, "print the information figures as name: value lines", false, -1, nullptr,
     info_run},
    {"backup", "FILE", "every cell of the EEPROM into the backup FILE (- stdout)", false, 1, nullptr,
     backup_run},
    {"restore", "FILE", "write the backup in FILE back into the EEPROM (- stdin)", false, 0, nullptr,
     restore_run},
};
const int batch_shared_command_count = sizeof batch_shared_commands / sizeof batch_shared_commands[0];

void batch_set_backup(const backup_format* backup) { program_backup = backup; }

void batch_set_program(const image_format* image, void (*info_snapshot)(FILE* out)) {
  program_image = image;
  program_info_snapshot = info_snapshot;
}

void batch_run(const batch_step* steps, int count, bool quiet) {
  progress.wanted = !quiet && isatty(STDERR_FILENO);
  term_modes_start(nullptr, nullptr);
  term_use(&the_terminal);
  int status = BATCH_STATUS_DONE;
  for (int i = 0; i < count; i++) {
    batch_result r = steps[i].command->run(steps[i].arg);
    if (r == BATCH_DONE) continue;
    status = BATCH_STATUS_FAILED;
    if (r == BATCH_FAILED) break;
  }
  term_end(status);
}

void batch_progress_begin(const char* what, int total) {
  progress.what = what;
  progress.total = total;
  progress.done = 0;
  progress.drawn = false;
  if (!progress.wanted) return;
  clock_gettime(CLOCK_MONOTONIC, &progress.start);
  progress_draw(progress.start);
}

void batch_progress(int done) {
  progress.done = done;
  if (!progress.wanted) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (ms_between(progress.last, now) >= PROGRESS_INTERVAL_MS) progress_draw(now);
}

void batch_progress_end() {
  if (!progress.wanted) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (progress.drawn || progress.done > 0) progress_draw(now);
  progress_break();
}

void batch_image_step(const image_format&, uint16_t address, uint16_t) { transfer_step(address); }

void info_line_text(FILE* out, const char* name, const char* screen_text) {
  char value[64];
  std::size_t n = 0;
  const char* p = screen_text ? screen_text : "unknown";
  while (*p == ' ') p++;
  for (; *p && n + 1 < sizeof value; p++) {
    if (*p != ' ') {
      value[n++] = *p;
    } else if (p[1] && p[1] != ' ') {
      value[n++] = '_';
    }
  }
  value[n] = '\0';
  std::fprintf(out, "%s: %s\n", name, value);
}

void info_line_freq(FILE* out, const char* name, double value) { std::fprintf(out, "%s: %.1f\n", name, value); }

bool batch_parse_hex(const char* text, unsigned long limit, unsigned long* value) {
  const char* digits = text;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
  if (!std::isxdigit(static_cast<unsigned char>(digits[0]))) return false;
  char* stop = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(digits, &stop, 16);
  if (errno != 0 || *stop != '\0' || v > limit) return false;
  *value = v;
  return true;
}
