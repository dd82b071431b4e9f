// Commands given on the command line (--save, --load, --compare, --info
// and a program's own): run one after another, each to its end, with no
// menu drawn and no operator to answer. Data goes to standard output,
// the progress line and the messages to standard error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "procedure/backup_file.h"
#include "procedure/image_file.h"

// The exit statuses of a command run.
constexpr int BATCH_STATUS_DONE = 0;
constexpr int BATCH_STATUS_FAILED = 1;  // a difference found, a file that could not be read or written
constexpr int BATCH_STATUS_USAGE = 2;
// The monitor did not answer: the link's own LINK_FAILED_STATUS (3).

// How one command ended.
enum batch_result {
  BATCH_DONE,
  BATCH_DIFFERS,  // done, and a difference was found: the commands after it still run
  BATCH_FAILED,   // a file could not be read or written (said already): the run stops
};

struct batch_command {
  const char* name;  // long option, without the dashes
  const char* arg;   // the argument's name in --help; nullptr: it takes none
  const char* help;  // one line of --help
  // Given twice with the same argument it still makes sense (a read
  // before and after a write).
  bool repeatable;
  // The standard stream an argument "-" stands for: 0 standard input,
  // 1 standard output, -1 none. Each stream serves one command only.
  int dash_stream;
  // Checks the argument before anything is sent; false with the reason
  // in why. nullptr: any argument goes.
  bool (*check)(const char* arg, char* why, std::size_t size);
  batch_result (*run)(const char* arg);
};

// The commands both programs have: --save, --load, --compare, --info,
// --backup, --restore.
extern const batch_command batch_shared_commands[];
extern const int batch_shared_command_count;

// What the shared commands work on: the program's image and its
// information snapshot.
void batch_set_program(const image_format* image, void (*info_snapshot)(FILE* out));

// What --backup and --restore work on: every cell of the EEPROM.
void batch_set_backup(const backup_format* backup);

// One command as the command line gave it.
struct batch_step {
  const batch_command* command;
  const char* arg;
};

// Installs the terminal of a command run (the link's reports go to
// standard error as "PROG: report", and nobody answers its question, so
// a failing link ends the run with LINK_FAILED_STATUS), runs the steps in
// order and ends the program with the run's exit status.
[[noreturn]] void batch_run(const batch_step* steps, int count, bool quiet);

// The progress line of a transfer, shown only when standard error is a
// terminal and the run is not quiet: what is done, a bar, the percentage
// and the time so far, redrawn in place at most ten times a second.
void batch_progress_begin(const char* what, int total);
void batch_progress(int done);
void batch_progress_end();  // the line is finished with a line break
// A transfer's step for the image functions: moves the progress line and
// lets a signal end the program between two values.
void batch_image_step(const image_format& format, uint16_t address, uint16_t value);

// Lines of an information snapshot, "name: value". A text as the screen
// shows it loses its padding and gets '_' between its words; nullptr (the
// screen shows nothing) gives "unknown". Frequencies with one decimal.
void info_line_text(FILE* out, const char* name, const char* screen_text);
void info_line_freq(FILE* out, const char* name, double value);

// A hexadecimal number making up all of text (an "0x" prefix allowed)
// and at most limit; false otherwise.
bool batch_parse_hex(const char* text, unsigned long limit, unsigned long* value);
