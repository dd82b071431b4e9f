// The control file through which `monsim` steers a running simulator
// (SIM_CONTROL_FILE in the current directory). One setting a line:
//
//   KEY SEQ VALUE...
//
// SEQ is the file's change counter at the moment that setting was last
// given; the simulator applies a setting once, when it sees a SEQ newer
// than any it has applied, so one-shot settings (silent frames, answer
// limits) start over only when they are given again. Keys and values:
//
//   signal FH_KHZ FV_HZ HV      HV is two of + and -, e.g. "+-"
//   preset INDEX                a factory preset of the running family
//   unplugged on|off
//   dsr normal|low|high
//   flip-to-monitor RATE        chance per bit, 0 to 1
//   flip-to-pc RATE
//   bad-checksum on|off
//   answer-limit N              N more frames answered; -1: no limit
//   silent N
#pragma once

constexpr int CONTROL_MAX = 16;

struct control_entry {
  char key[24];
  char value[80];
  long seq;
};

struct control_table {
  long seq = 0;
  int count = 0;
  control_entry entries[CONTROL_MAX];
};

// False when the file does not exist (the table is then empty).
bool control_read(const char* path, control_table& table);
// Writes through a temporary file renamed over the old one.
bool control_write(const char* path, const control_table& table);
// Sets a key to a value under the next change count.
void control_set(control_table& table, const char* key, const char* value);
const control_entry* control_find(const control_table& table, const char* key);
