// The command run: the terminal it runs with, the progress line, and the
// commands both programs share.
#include "procedure/batch.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "link/link.h"
#include "platform/codepage.h"
#include "platform/dos_file.h"
#include "platform/messages.h"
#include "platform/term.h"
#include "platform/term_modes.h"

namespace {

batch_program program{};

// One EEPROM cell: the largest value it holds, and what it is called.
unsigned cell_max() { return program.backup->bits >= 16 ? 0xFFFFu : (1u << program.backup->bits) - 1; }
const char* cell_name() { return program.backup->bits > 8 ? "word" : "byte"; }

// ---- the progress line ----------------------------------------------------------

constexpr long PROGRESS_INTERVAL_MS = 100;
constexpr int BAR_WIDTH = 30;
constexpr int BAR_MIN_WIDTH = 10;
// What follows the bar: "] ", the percentage and the time ("100%    1.5s").
constexpr int TAIL_WIDTH = 2 + 4 + 8;

struct progress_line {
  bool wanted = false;  // standard error is a terminal and the run is not quiet
  bool drawn = false;   // the line is on the screen, not yet ended
  int drawn_len = 0;    // its length as last drawn
  const char* what = "";
  int total = 1;
  int done = 0;
  // While the link reads the whole EEPROM for --verify (its copy first,
  // the check after a store): what it does and how far it got.
  const char* stage = nullptr;
  int stage_done = 0;
  int stage_total = 1;
  timespec start{};
  timespec last{};
};

progress_line progress;

long ms_between(const timespec& a, const timespec& b) {
  return (b.tv_sec - a.tv_sec) * 1000L + (b.tv_nsec - a.tv_nsec) / 1000000L;
}

// The terminal's width; 80 when it does not say.
int stderr_columns() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return 80;
  return ws.ws_col;
}

// The line fits the terminal's width, less a column, so that it never
// wraps: the bar is made narrower first, then the name of what is done is
// cut (what the link is doing stays whole while there is room for it).
void progress_draw(const timespec& now) {
  int done = progress.stage ? progress.stage_done : progress.done;
  int total = progress.stage ? progress.stage_total : progress.total;
  int percent = total > 0 ? done * 100 / total : 100;
  const int room = stderr_columns() - 1;
  const int what_len = static_cast<int>(std::strlen(progress.what));
  const int stage_len = progress.stage ? 2 + static_cast<int>(std::strlen(progress.stage)) : 0;
  int bar_width = room - what_len - stage_len - 2 - TAIL_WIDTH;
  if (bar_width > BAR_WIDTH) bar_width = BAR_WIDTH;
  if (bar_width < BAR_MIN_WIDTH) bar_width = BAR_MIN_WIDTH;
  int what_room = room - stage_len - 2 - bar_width - TAIL_WIDTH;
  char label[160];
  if (what_len <= what_room)
    std::snprintf(label, sizeof label, "%s", progress.what);
  else
    std::snprintf(label, sizeof label, "%.*s...", what_room > 3 ? what_room - 3 : 0, progress.what);
  if (progress.stage)
    std::snprintf(label + std::strlen(label), sizeof label - std::strlen(label), ": %s", progress.stage);
  char bar[BAR_WIDTH + 1];
  int filled = percent * bar_width / 100;
  for (int i = 0; i < bar_width; i++) bar[i] = i < filled ? '#' : '.';
  bar[bar_width] = '\0';
  double seconds = static_cast<double>(ms_between(progress.start, now)) / 1000.0;
  char line[256];
  int len = std::snprintf(line, sizeof line, "%s [%s] %3d%% %6.1fs", label, bar, percent, seconds);
  if (len >= static_cast<int>(sizeof line)) len = static_cast<int>(sizeof line) - 1;
  if (len > room) len = room > 0 ? room : 0;
  line[len] = '\0';
  // What a longer line drawn before left behind is blanked out.
  int pad = progress.drawn && progress.drawn_len > len ? progress.drawn_len - len : 0;
  if (len + pad > room) pad = room - len;
  std::fprintf(stderr, "\r%s%*s", line, pad, "");
  std::fflush(stderr);
  progress.drawn = true;
  progress.drawn_len = len;
  progress.last = now;
}

// Ends a drawn progress line where it stands, so that a message starts on
// a line of its own.
void progress_break() {
  if (!progress.drawn) return;
  std::fputc('\n', stderr);
  progress.drawn = false;
  progress.drawn_len = 0;
}

// The link reading the whole EEPROM for --verify, inside a command: the
// progress line says so, and a signal ends the run between two cells.
void eeprom_read_progress(eeprom_read_kind kind, int done, int total) {
  const char* stage = done >= total ? nullptr
                      : kind == EEPROM_READING_COPY ? "reading the EEPROM copy"
                                                    : "checking the EEPROM";
  bool changed = stage != progress.stage;
  progress.stage = stage;
  progress.stage_done = done;
  progress.stage_total = total;
  if (progress.wanted) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (changed || ms_between(progress.last, now) >= PROGRESS_INTERVAL_MS) progress_draw(now);
  }
  term_poll_signals();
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

// A file name as the messages and the progress line show it on standard
// error, which is often the operator's terminal: no byte that would act on
// the terminal, and what a UTF-8 terminal cannot draw as '?'.
const char* name_on_stderr(const char* name) {
  static const bool utf8 = [] {
    // The terminal's character set from the environment, without leaving
    // the command run's own locale changed.
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    bool is_utf8 = std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, before.c_str());
    return is_utf8;
  }();
  static char shown[1024];
  name_for_screen(name, utf8, shown, sizeof shown);
  return shown;
}

const char* file_label(const char* name, bool output) {
  if (std::strcmp(name, "-") != 0) return name_on_stderr(name);
  return output ? "standard output" : "standard input";
}

// Why an image file could not be created when the system gave no reason:
// what stands under the name.
const char* create_refusal(const char* name) {
  char path[1024];
  struct stat st;
  if (dos_find(name, path, sizeof path) == DOS_FOUND && stat(path, &st) == 0 &&
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return "the file is write-protected; it was left as it was";
  if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) return "a directory of that name is there";
  return "not a regular file that may be written";
}

// The reason an image file could not be used, as "PROG: FILE: reason".
// `older` tells whether a file of the name was there before a save.
batch_result file_failed(const char* name, bool output, image_file_result r, bool older = false) {
  const char* label = file_label(name, output);
  const char* reason = errno ? std::strerror(errno) : "the file could not be completed";
  switch (r) {
    case IMAGE_FILE_DATA_ERROR:
      platform_error(label, "not an EEPROM image (%d hexadecimal values of 16 bits at most); nothing was sent",
                     program.image->count);
      break;
    case IMAGE_FILE_AMBIGUOUS:
      platform_error(label, "more than one file of this name, in different letter case; nothing was done");
      break;
    case IMAGE_FILE_OPEN_ERROR:
      platform_error(label, "cannot %s: %s", output ? "create" : "open",
                     errno ? std::strerror(errno) : output ? create_refusal(name) : "not a regular file");
      break;
    case IMAGE_FILE_WRITE_ERROR_IN_PLACE:
      platform_error(label, "write error: %s; no temporary file could be made beside it, so it was written in place and is left empty, not half written",
                     reason);
      break;
    default:
      platform_error(label, "write error: %s; %s", reason,
                     older ? "an older file of that name is left as it was" : "no file of that name was made");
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

// The whole image file (or standard input) read and checked: it must hold
// the image's values, and each must fit one of the program's cells (a
// kq5adj image given to p4nadj holds words where bytes belong).
bool read_image(const char* name, uint16_t* values) {
  image_file_result r;
  if (std::strcmp(name, "-") != 0) {
    r = image_file_read_values(*program.image, name, values);
  } else if (FILE* in = stdin_open()) {
    r = image_read_values(in, values, program.image->count) ? IMAGE_FILE_OK : IMAGE_FILE_DATA_ERROR;
    std::fclose(in);
  } else {
    r = IMAGE_FILE_OPEN_ERROR;
  }
  if (r != IMAGE_FILE_OK) {
    file_failed(name, false, r);
    return false;
  }
  for (int a = 0; a < program.image->count; a++) {
    if (values[a] <= cell_max()) continue;
    platform_error(file_label(name, false),
                   "not an image of this program: the value %x at %x does not fit a %s (0 to %x); nothing was sent",
                   static_cast<unsigned>(values[a]), static_cast<unsigned>(a), cell_name(), cell_max());
    return false;
  }
  return true;
}

// A file written whole by `fill`, or standard output for "-".
batch_result store_output(const char* name, void (*fill)(FILE* fp, void* context), void* context) {
  if (std::strcmp(name, "-") != 0) {
    char found[1024];
    bool older = dos_find(name, found, sizeof found) == DOS_FOUND;
    image_file_result r = image_file_write(name, fill, context);
    batch_progress_end();
    return r == IMAGE_FILE_OK ? BATCH_DONE : file_failed(name, true, r, older);
  }
  // Gathered first, so that the text starts below the finished progress
  // line when both go to one terminal.
  char* text = nullptr;
  std::size_t len = 0;
  FILE* held = open_memstream(&text, &len);
  if (!held) {
    batch_progress_end();
    return file_failed(name, true, IMAGE_FILE_WRITE_ERROR);
  }
  fill(held, context);
  const bool gathered = std::fclose(held) == 0;
  batch_progress_end();
  if (!gathered) {
    std::free(text);
    return file_failed(name, true, IMAGE_FILE_WRITE_ERROR);
  }
  // The image or backup is the run's only output there; the run checks
  // that it was written.
  std::fwrite(text, 1, len, stdout);
  std::free(text);
  return BATCH_DONE;
}

void begin_transfer(const char* verb, const char* name) {
  static char what[96];
  std::snprintf(what, sizeof what, "%s %s", verb, name_on_stderr(name));
  batch_progress_begin(what, program.image->count);
}

void save_fill(FILE* fp, void*) {
  uint16_t values[IMAGE_MAX_VALUES];
  image_eeprom_read(*program.image, values, batch_image_step);
  image_values_print(fp, *program.image, values);
}

batch_result save_run(const char* name) {
  begin_transfer("save", name);
  return store_output(name, save_fill, nullptr);
}

batch_result load_run(const char* name) {
  // Read and checked whole before the first value is sent.
  uint16_t values[IMAGE_MAX_VALUES];
  if (!read_image(name, values)) return BATCH_FAILED;
  begin_transfer("load", name);
  image_eeprom_write(*program.image, values, batch_image_step);
  batch_progress_end();
  return BATCH_DONE;
}

void compare_at(uint16_t address) {
  batch_progress(address);
  term_poll_signals();
}

// The reason the first write to standard output failed, kept until the
// run checks it (later writes and reads may change errno).
int stdout_errno = 0;

void stdout_flush() {
  errno = 0;
  if (std::fflush(stdout) != 0 && !stdout_errno) stdout_errno = errno;
}

void compare_difference(uint16_t address, uint16_t file, uint16_t eeprom) {
  progress_break();
  std::printf(IMAGE_DIFFERENCE_FORMAT, static_cast<unsigned>(address), static_cast<unsigned>(file),
              static_cast<unsigned>(eeprom));
  stdout_flush();
}

// The difference lines on standard output as the station prints them, and
// the count of them as the last line on standard error.
batch_result compare_run(const char* name) {
  uint16_t values[IMAGE_MAX_VALUES];
  if (!read_image(name, values)) return BATCH_FAILED;
  begin_transfer("compare", name);
  int differences = image_eeprom_compare(*program.image, values, compare_at, compare_difference);
  batch_progress(program.image->count);
  batch_progress_end();
  stdout_flush();
  std::fprintf(stderr, "%s: %d of %d cells differ\n", file_label(name, false), differences, program.image->count);
  return differences ? BATCH_DIFFERS : BATCH_DONE;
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
  for (int a = 0; a < program.backup->cells; a++) {
    cells[a] = program.backup->read(static_cast<uint16_t>(a));
    transfer_step(static_cast<uint16_t>(a));
  }
  backup_print(fp, *program.backup, cells);
}

batch_result backup_run(const char* name) {
  static char what[96];
  std::snprintf(what, sizeof what, "backup %s", name_on_stderr(name));
  batch_progress_begin(what, program.backup->cells);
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
  backup_read_result r = backup_read(in, *program.backup, cells, why, sizeof why);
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
                restore_checked, program.backup->cells, restore_written,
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
  std::snprintf(what, sizeof what, "restore %s", name_on_stderr(name));
  batch_progress_begin(what, program.backup->cells);
  // The backup says what every cell should hold: the check's copy of the
  // EEPROM is the backup, not a read of cells about to be put right.
  eeprom_shadow_take(cells, program.backup->cells);
  const bool verifying = eeprom_shadow_kept();
  restore_in_progress = true;
  restore_checked = restore_written = 0;
  restore_settling = false;
  for (int a = 0; a < program.backup->cells; a++) {
    const uint16_t address = static_cast<uint16_t>(a);
    bool holds = verifying ? eeprom_cell_holds(address, cells[a]) : program.backup->read(address) == cells[a];
    if (!holds) {
      program.backup->write(address, cells[a]);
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
  program.info_snapshot(stdout);
  return BATCH_DONE;
}

// ---- single cells: --read, --write, --dump ----------------------------------------------

unsigned long last_address() { return static_cast<unsigned long>(program.backup->cells - 1); }

bool address_parse(const char* text, unsigned long* address, char* why, std::size_t size) {
  if (batch_parse_hex(text, last_address(), address)) return true;
  std::snprintf(why, size, "the address must be hexadecimal, 0 to %lx", last_address());
  return false;
}

// "ADDR=VALUE", both hexadecimal.
bool assignment_parse(const char* text, unsigned long* address, unsigned long* value, char* why,
                      std::size_t size) {
  const char* eq = std::strchr(text, '=');
  char left[32];
  if (!eq || static_cast<std::size_t>(eq - text) >= sizeof left) {
    std::snprintf(why, size, "give ADDR=VALUE, both hexadecimal");
    return false;
  }
  std::memcpy(left, text, static_cast<std::size_t>(eq - text));
  left[eq - text] = '\0';
  if (!address_parse(left, address, why, size)) return false;
  if (batch_parse_hex(eq + 1, cell_max(), value)) return true;
  std::snprintf(why, size, "the value must be hexadecimal, 0 to %x", cell_max());
  return false;
}

bool read_check(const char* arg, char* why, std::size_t size) {
  unsigned long address;
  return address_parse(arg, &address, why, size);
}

// The cell in as many hexadecimal digits as the largest value has.
batch_result read_run(const char* arg) {
  unsigned long address = 0;
  batch_parse_hex(arg, last_address(), &address);
  uint16_t value = program.backup->read(static_cast<uint16_t>(address));
  int digits = (program.backup->bits + 3) / 4;
  std::printf("%0*x\n", digits, static_cast<unsigned>(value));
  return BATCH_DONE;
}

bool write_check(const char* arg, char* why, std::size_t size) {
  unsigned long address, value;
  return assignment_parse(arg, &address, &value, why, size);
}

batch_result write_run(const char* arg) {
  unsigned long address = 0, value = 0;
  char why[80];
  assignment_parse(arg, &address, &value, why, sizeof why);
  static char what[48];
  std::snprintf(what, sizeof what, "write %lx", address);
  batch_progress_begin(what, 1);
  program.backup->write(static_cast<uint16_t>(address), static_cast<uint16_t>(value));
  // With --verify no other cell may have changed, as after a store.
  eeprom_settle();
  batch_progress(1);
  batch_progress_end();
  return BATCH_DONE;
}

// All of the EEPROM's cells, in the rows of the transfer table.
batch_result dump_run(const char*) {
  image_format whole = *program.image;  // its rows and fields
  whole.count = program.backup->cells;
  whole.read = program.backup->read;
  uint16_t cells[BACKUP_MAX_CELLS];
  batch_progress_begin("dump", whole.count);
  image_eeprom_read(whole, cells, batch_image_step);
  batch_progress_end();
  image_table_print(stdout, whole, cells, whole.count);
  return BATCH_DONE;
}

// The cell commands' help lines, with the program's ranges.
char read_help[80], write_help[80], dump_help[80];

// The outputs after a command: everything written to standard output
// must have gone out, and no line of the trace may have been lost (which
// the link has said). False (said already) when not.
bool outputs_written() { return batch_stdout_written() && !link_trace_lost(); }

}  // namespace

const batch_command batch_shared_commands[] = {
    {"save", "FILE", "save the EEPROM image into FILE (- for standard output)", false, 1, nullptr, save_run},
    {"load", "FILE", "load the image in FILE into the EEPROM (- standard input)", false, 0, nullptr,
     load_run},
    {"compare", "FILE", "compare the EEPROM with the image in FILE", false, 0, nullptr, compare_run, true},
    {"info", nullptr, "print the information and version figures, name: value", false, -1, nullptr, info_run,
     true},
    {"backup", "FILE", "every cell of the EEPROM into the backup FILE (- stdout)", false, 1, nullptr,
     backup_run},
    {"restore", "FILE", "write the backup in FILE back into the EEPROM (- stdin)", false, 0, nullptr,
     restore_run},
    {"read", "ADDR", read_help, true, -1, read_check, read_run, true},
    {"write", "ADDR=VALUE", write_help, true, -1, write_check, write_run},
    {"dump", nullptr, dump_help, false, -1, nullptr, dump_run, true},
};
const int batch_shared_command_count = sizeof batch_shared_commands / sizeof batch_shared_commands[0];

void batch_set_program(const batch_program& p) {
  program = p;
  std::snprintf(read_help, sizeof read_help, "print the EEPROM %s at ADDR (hexadecimal, 0-%lx)", cell_name(),
                last_address());
  std::snprintf(write_help, sizeof write_help, "write the %s VALUE (hexadecimal, 0-%x) at ADDR", cell_name(),
                cell_max());
  std::snprintf(dump_help, sizeof dump_help, "print the whole EEPROM (%d %ss) as a table", p.backup->cells,
                cell_name());
}

bool batch_step_prints(const batch_step& step) {
  const batch_command& c = *step.command;
  return c.prints || (c.dash_stream == 1 && step.arg && std::strcmp(step.arg, "-") == 0);
}

void batch_run(const batch_step* steps, int count, bool quiet) {
  progress.wanted = !quiet && isatty(STDERR_FILENO);
  term_modes_start(nullptr, nullptr);
  term_use(&the_terminal);
  eeprom_shadow_progress(eeprom_read_progress);
  int status = STATUS_DONE;
  for (int i = 0; i < count; i++) {
    batch_result r = steps[i].command->run(steps[i].arg);
    // A write that may have reached the monitor as another one: unless
    // the whole EEPROM was checked and mended after the store, the run
    // did not do what it was asked for with certainty, as with a link
    // that failed.
    if (link_suspect_writes() > 0 && eeprom_shadow_kept()) link_suspect_writes_clear();
    if (link_suspect_writes() > 0) {
      char what[200], check[200];
      link_suspect_write_notice(what, sizeof what, check, sizeof check);
      progress_break();
      std::fprintf(stderr, "%s: %s\n%s: %s\n", platform_program_name(), what, platform_program_name(), check);
      term_end(STATUS_LINK_FAILED);
    }
    if (r != BATCH_FAILED && !outputs_written()) r = BATCH_FAILED;
    if (r == BATCH_DONE) continue;
    if (r == BATCH_FAILED) {
      status = STATUS_FILE;
      break;
    }
    status = STATUS_DIFFERS;
  }
  term_end(status);
}

bool batch_stdout_written() {
  stdout_flush();
  if (!std::ferror(stdout)) return true;
  progress_break();
  platform_error("standard output", "write error: %s",
                 stdout_errno ? std::strerror(stdout_errno) : "the output could not be written");
  return false;
}

void batch_progress_begin(const char* what, int total) {
  progress.what = what;
  progress.total = total;
  progress.done = 0;
  progress.stage = nullptr;
  progress.drawn = false;
  progress.drawn_len = 0;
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
  progress.stage = nullptr;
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

void info_lines_identity(FILE* out, uint16_t id, const char* version, const char* const error_names[8]) {
  unsigned err = (id >> 8) & 0xFFu;
  std::fprintf(out, "id_data: %x\nversion: %s\nerror_code: %x\n", static_cast<unsigned>(id), version, err);
  for (int bit = 0; bit < 8; bit++)
    if (error_names[bit]) std::fprintf(out, "%s: %s\n", error_names[bit], (err & (1u << bit)) ? "yes" : "no");
}

bool batch_parse_hex(const char* text, unsigned long limit, unsigned long* value) {
  const char* digits = text;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
  std::size_t n = std::strlen(digits);
  if (n == 0 || std::strspn(digits, "0123456789abcdefABCDEF") != n) return false;
  while (n > 1 && *digits == '0') digits++, n--;
  if (n > 8) return false;
  unsigned long v = std::strtoul(digits, nullptr, 16);
  if (v > limit) return false;
  *value = v;
  return true;
}
