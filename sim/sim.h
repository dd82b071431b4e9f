// The simulated communication adapter and monitor. Installed as the port
// backend, it clocks DSR and drives CTS in virtual time that the program's
// own register accesses advance, decodes the frames the program sends bit
// by bit, answers them as a monitor of the chosen family would, and takes
// over the program's pauses (they advance virtual time instead of
// sleeping).
#pragma once
#include <cstdint>
#include <vector>

constexpr int SIM_KQ5 = 1;
constexpr int SIM_P4N = 2;

// One frame as the simulated monitor received and accepted it.
struct sim_frame {
  uint8_t cmd;
  uint8_t param;   // 0 for a command-only frame
  uint16_t data;   // data word of a WRITEDATA; 0 for reads and actions
  bool read;       // a READDATA
  uint16_t value;  // what the monitor answered to a read
};

// The timing the signal generator feeds the monitor.
struct sim_signal {
  double fh_khz;  // 0: no signal
  double fv_hz;
  bool h_positive;
  bool v_positive;
};

// Faults, for tests and for watching what the link does.
struct sim_faults {
  bool unplugged = false;         // no clock at all
  int dsr_stuck = -1;             // -1 normal, 0 stuck low, 1 stuck high
  double flip_to_monitor = 0.0;   // chance that a bit to the monitor flips
  double flip_to_pc = 0.0;        // chance that a bit to the PC flips
  bool bad_checksum = false;      // replies carry a wrong checksum
  long answer_limit = -1;         // stop answering after this many frames
  long silent_frames = 0;         // ignore the next N frames, then answer
};

// A factory preset the monitor recognises.
struct sim_preset {
  int point;  // the preset point the monitor reports
  double fh_khz;
  double fv_hz;
  bool h_positive;
  bool v_positive;
  const char* name;
};
extern const sim_preset sim_kq5_presets[];
extern const int sim_kq5_preset_count;
extern const sim_preset sim_p4n_presets[];
extern const int sim_p4n_preset_count;

struct sim_monitor {
  int family;
  uint16_t dac[64];   // KQ5 0x00..0x25, P4N 0..25
  uint16_t ee[768];   // KQ5: 512 words; P4N: 768 bytes (0..255 each)
  sim_signal signal;
  sim_faults faults;
  std::vector<sim_frame> frames;  // every accepted frame, in order
  // (the model keeps whatever else it needs)
  uint16_t mode_word = 0;   // colour mode, sync mode, video level (family layout)
  uint16_t version = 0;     // low byte of the identification word
  long frames_ignored = 0;  // complete frames dropped (checksum, faults)
  // The wire as the adapter saw it, for tests (these logs and `frames`
  // start again when they grow past a million entries).
  std::vector<uint8_t> to_monitor;  // bytes clocked in from the PC
  std::vector<uint8_t> to_pc;       // bytes clocked out to the PC
  std::vector<uint8_t> rts_bits;    // every RTS sample, in order (0 or 1)
};

// Starts the simulator for a family and installs it as port backend and
// pause hook. With a state path the EEPROM and registers are loaded from
// that file (factory-fresh when it does not exist) and saved to it
// whenever they change and when the program ends; nullptr keeps no state.
// The programs pass "kq5sim.txt" or "p4nsim.txt" (current directory). With
// a state path the simulator also follows the control file that monsim
// writes (SIM_CONTROL_FILE, in the same directory).
void sim_start(int family, const char* state_path);
void sim_stop();
sim_monitor& sim_mon();

void sim_set_signal(double fh_khz, double fv_hz, bool h_positive, bool v_positive);
// Feeds the timing of a factory preset (index into the family's table).
void sim_set_preset(int index);

// Counters for the benchmark and tests.
uint64_t sim_clock_periods();     // DSR periods the adapter has clocked
uint64_t sim_register_accesses();  // MCR writes + MSR reads
double sim_virtual_seconds();

// For tests of the byte transport and frames.
uint64_t sim_status_reads();   // MSR reads alone
uint64_t sim_pause_passes();   // passes taken over from pause_passes
bool sim_rts_high();           // the level the PC leaves on RTS
bool sim_interrupts_masked();  // inside byte_out_begin / byte_out_end
// Clocks these bytes out to the PC at once, as if the monitor sent them.
void sim_adapter_send(const uint8_t* bytes, int n);
// The next reply the monitor gives is these bytes instead of its own (the
// command is still carried out). Queued replies are used in order.
void sim_next_reply(const std::vector<uint8_t>& bytes);

// The file a running simulator re-reads when it changes, written by the
// monsim command: "monsim.ctl" in the directory of the state file.
constexpr const char* SIM_CONTROL_FILE = "monsim.ctl";
