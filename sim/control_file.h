// The control file through which `monsim` steers a running simulator
// (SIM_CONTROL_FILE beside the simulator's state file). One setting a
// line:
//
//   KEY SEQ VALUE...
//
// SEQ is the file's change counter at the moment that setting was last
// given; the simulator applies a setting once, when it sees a SEQ newer
// than any it has applied, so one-shot settings (silent frames, answer
// limits) start over only when they are given again. A line "seq N"
// carries the counter itself. Counters run from 1 to CONTROL_SEQ_MAX; a
// line whose counter lies outside is not read. Keys and values:
//
//   signal FH_KHZ FV_HZ [HV]    HV is two of + and -, e.g. "+-" (default --)
//   preset FAMILY POINT         the timing of that factory preset, e.g. "p4n 3";
//   preset INDEX                or an index into the running family's table
//   jitter N [SEED]             counts spread by up to +-N
//   unplugged on|off
//   dsr normal|low|high
//   flip-to-monitor RATE        chance per bit, 0 to 1
//   flip-to-pc RATE
//   bad-checksum on|off
//   answer-limit N              N more frames answered; -1: no limit
//   silent N
//   stall RATE US               chance per access of a stall of US microseconds
//   ee-rw-error on|off          the EEPROM read/write error bit
//   ee-check-error on|off       the power-on EEPROM check error bit
//   clock RATE                  the adapter's clock (as --sim-clock; 0: virtual time)
#pragma once
#include <cstddef>

constexpr int CONTROL_MAX = 16;
constexpr long long CONTROL_SEQ_MAX = 999999999999LL;
// The largest frame count the one-shot settings take.
constexpr long long CONTROL_COUNT_MAX = 1000000000LL;

struct control_entry {
  char key[24];
  char value[80];
  long long seq;
};

struct control_table {
  long long seq = 0;
  int count = 0;
  control_entry entries[CONTROL_MAX];
};

// Reads the settings from the file's bytes into `table` (emptied first).
// True when every line was understood; otherwise false with the first
// line that was not in *why, and `table` holds the lines that were.
bool control_parse(const char* data, std::size_t n, control_table& table, const char** why);
// Opens and parses the file. False when it cannot be read (errno says
// why; ENOENT: there is none); the table is then empty.
bool control_read(const char* path, control_table& table);
// Writes through a temporary file renamed over the old one; false with
// errno set when that failed.
bool control_write(const char* path, const control_table& table);
// Sets a key to a value under the next change count; false when the
// counter is at CONTROL_SEQ_MAX or the table is full.
bool control_set(control_table& table, const char* key, const char* value);
const control_entry* control_find(const control_table& table, const char* key);

// The largest jitter, in counts.
constexpr long long JITTER_MAX = 1000;
// "on" or "off".
bool control_on_off(const char* text, bool* on);
