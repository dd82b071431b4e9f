// The program entry both programs share: the command line, the choice of
// the monitor link (a serial port's modem lines or the simulated monitor),
// the trace, the terminal, and then the program's main menu.
#pragma once
#include "link/link.h"
#include "procedure/batch.h"

// A start-up switch of one program (p4nadj's --service, for instance).
struct program_switch {
  const char* name;  // long option, without the dashes
  const char* help;  // one line of --help
  bool* value;       // set when the switch is given
};

struct program_info {
  const char* name;            // "kq5adj"
  const char* purpose;         // the line under "Usage:" in --help
  int sim_family;              // SIM_KQ5 or SIM_P4N
  const char* sim_state_file;  // "kq5sim.txt" or "p4nsim.txt"
  long backoff_unit;           // empty passes per unit of link_backoff
  const program_switch* switches;
  int switch_count;
  void (*run)();  // the main menu; the program ends when it returns
  // The program's EEPROM write commands with their read-back, used when
  // --verify is given.
  const link_write_check* write_checks = nullptr;
  int write_check_count = 0;
  // The EEPROM image of --save, --load and --compare, the snapshot of
  // --info, and the commands the program has besides those.
  const image_format* image = nullptr;
  void (*info_snapshot)(FILE* out) = nullptr;
  const batch_command* commands = nullptr;
  int command_count = 0;
  // With --verify every read is confirmed; these commands answer counts
  // that change from read to read.
  const uint16_t* measured_reads = nullptr;
  int measured_read_count = 0;
  // Every cell of the EEPROM, for --backup and --restore, and --read,
  // --write and --dump.
  const backup_format* backup = nullptr;
};

// Parses the command line, opens the link and the terminal and runs the
// program (or, when commands are given, runs them without the menus);
// returns the exit status (exit_status) or ends the program through the
// terminal layer.
int program_main(int argc, char** argv, const program_info& info);
