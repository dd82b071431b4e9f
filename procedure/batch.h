// Commands given on the command line (--save, --load, --compare, --info,
// --backup, --restore, --read, --write, --dump and a program's own): run one after another,
// each to its end, with no menu drawn and no operator to answer. Data goes
// to standard output, the progress line and the messages to standard
// error; the run ends with one of the exit statuses of exit_status.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/exit_status.h"
#include "procedure/backup_file.h"
#include "procedure/image_file.h"

// How one command ended.
enum batch_result {
  BATCH_DONE,
  BATCH_DIFFERS,  // done, and a difference was found: the commands after it still run
  BATCH_FAILED,   // a file or an output could not be read or written, or the file is no
                  // image of this program (said already): the run stops, status 4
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
  // Writes standard output whatever its argument (a listing, figures,
  // difference lines), so it cannot share a run with an image on it.
  bool prints = false;
};

// The commands both programs have: --save, --load, --compare, --info,
// --backup, --restore, and --read, --write, --dump of single EEPROM cells.
extern const batch_command batch_shared_commands[];
extern const int batch_shared_command_count;

// What the shared commands work on: the program's image, its information
// snapshot, and every cell of its EEPROM (for --backup and --restore, and
// the cells that --read, --write and --dump reach, the way the program's
// own stores do). Set before --help is printed: the cell commands' help
// lines give the ranges.
struct batch_program {
  const image_format* image;
  void (*info_snapshot)(FILE* out);
  const backup_format* backup;
};
void batch_set_program(const batch_program& program);

// One command as the command line gave it.
struct batch_step {
  const batch_command* command;
  const char* arg;
};

// Flushes standard output: true when all that was written to it went out,
// false after a message naming it ("PROG: standard output: write error:
// reason") when not.
bool batch_stdout_written();

// The step writes standard output: a command that always does, or an
// image on "-" standing for it.
bool batch_step_prints(const batch_step& step);

// Installs the terminal of a command run (the link's reports go to
// standard error as "PROG: report", and nobody answers its question, so
// a failing link ends the run with STATUS_LINK_FAILED), runs the steps in
// order and ends the program with the run's exit status. Standard output
// and the trace are checked after every command: an output that could
// not be written ends the run with STATUS_FILE.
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
// The version screen's figures: the identification word and its error
// code in hexadecimal, the version as the screen shows it, and a yes/no
// line for every error bit the screen has a line for (error_names[bit],
// nullptr where it has none).
void info_lines_identity(FILE* out, uint16_t id, const char* version, const char* const error_names[8]);

// A hexadecimal number making up all of text (one "0x" prefix allowed)
// and at most limit; false otherwise.
bool batch_parse_hex(const char* text, unsigned long limit, unsigned long* value);
