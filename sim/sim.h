// The simulated communication adapter and monitor. Installed as the port
// backend, it clocks DSR and drives CTS in virtual time that the program's
// own register accesses advance, decodes the frames the program sends bit
// by bit, answers them as a monitor of the chosen family would, and takes
// over the program's pauses (they advance virtual time; in the programs'
// interactive runs they also take their real time, and with a clock rate
// set, virtual time is held to the wall clock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int SIM_KQ5 = 1;
constexpr int SIM_P4N = 2;
// "kq5" or "p4n" (nullptr for neither), and the family such a name names
// (0 for any other).
const char* sim_family_name(int family);
int sim_family_of(const char* name);

// One frame as the simulated monitor received and accepted it.
struct sim_frame {
  uint8_t cmd;
  uint8_t param;   // 0 for a command-only frame
  uint16_t data;   // data word of a WRITEDATA; 0 for reads and actions
  bool read;       // a READDATA
  uint16_t value;  // what the monitor answered to a read
  uint64_t end_ns;  // virtual time of the frame's last rising edge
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
  bool ee_rw_error = false;       // error bit 5 of the identification word
  bool ee_check_error = false;    // error bit 6: the power-on EEPROM check failed
  // The chance per modem-line access of the program that it takes
  // stall_us microseconds longer, as if the program had been held up
  // there while the adapter's clock ran on.
  double stall_rate = 0.0;
  long stall_us = 0;
};
// The longest stall, in microseconds.
constexpr long SIM_STALL_MAX_US = 1000000;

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
  // The front panel (P4N): the on-screen menu item shown, -1 while the
  // menu is closed; whether that item's value is being changed; and how
  // many key pushes the monitor has had.
  int panel_item = -1;
  bool panel_adjusting = false;
  long key_pushes = 0;
  // The wire as the adapter saw it, for tests (these logs and `frames`
  // start again when they grow past a million entries).
  std::vector<uint8_t> to_monitor;  // bytes clocked in from the PC
  std::vector<uint8_t> to_pc;       // bytes clocked out to the PC
  std::vector<uint8_t> rts_bits;    // every RTS sample, in order (0 or 1)
};

// The state files the programs keep in their current directory.
constexpr const char* SIM_KQ5_STATE_FILE = "kq5sim.txt";
constexpr const char* SIM_P4N_STATE_FILE = "p4nsim.txt";

// Starts the simulator for a family and installs it as port backend and
// pause hook. With a state path the EEPROM and registers are loaded from
// that file (factory-fresh when it does not exist); the file is written at
// once, so that it names the family and the process that runs it, then at
// most SIM_SAVE_INTERVAL_MS apart while frames change the monitor (a
// change held back is written when its time comes, frames or not), and
// when the program ends (sim_stop, or term_end, which every way out of
// the programs takes, signals included). nullptr keeps no state. With a
// state path the simulator also follows the control file that monsim
// writes (SIM_CONTROL_FILE, in the same directory). The state file is the
// run's alone: false, after one line "PROG: FILE: reason" and with nothing
// installed, when another process holds it or its first save fails.
bool sim_start(int family, const char* state_path);
void sim_stop();
sim_monitor& sim_mon();

void sim_set_signal(double fh_khz, double fv_hz, bool h_positive, bool v_positive);
// Feeds the timing of a factory preset (index into the family's table).
void sim_set_preset(int index);
// The index in `family`'s table of the factory preset that the monitor
// reports as `point`, or -1.
int sim_preset_index(int family, int point);
// Spreads every horizontal and vertical period count the monitor measures
// by a whole number from -counts to +counts, drawn from the simulator's
// random source; 0 switches it off.
void sim_set_jitter(int counts);

// The simulator's one random source, which every random fault draws from
// (flipped bits, the jitter of the counts, stalls): started again from
// `seed` at once, so the same seed gives the same faults for the same
// frames. sim_start starts it from SIM_DEFAULT_SEED, before the control
// file can give another.
constexpr uint64_t SIM_DEFAULT_SEED = 1;
void sim_set_seed(uint64_t seed);
uint64_t sim_seed();

// The adapter's clock. 0 (the default): virtual time, as fast as the
// machine runs. Otherwise DSR runs at `hz` periods a second in real time:
// the simulator sleeps whenever its time runs ahead of the wall clock, so
// a transfer takes as long as on a bench. May be set before or after
// sim_start; it lasts until set again.
void sim_set_clock_rate(double hz);
double sim_clock_rate();
// Whether the program's pauses also take their real time while the clock
// is virtual (the programs' interactive runs; tests leave it off, so that
// their pauses take no time). Off until set; it outlives sim_start.
void sim_set_real_pauses(bool on);
// The environment variable with which tests ask the programs for pauses
// that take no time under plain --sim ("virtual").
constexpr const char* SIM_PAUSES_ENV = "ADJ_SIM_PAUSES";
// Reads a clock rate: a number with an optional k or M ("9600", "10k",
// "1.2M"), from SIM_CLOCK_MIN_HZ to SIM_CLOCK_MAX_HZ, or 0 for virtual
// time. False for anything else.
constexpr double SIM_CLOCK_MIN_HZ = 100.0;
constexpr double SIM_CLOCK_MAX_HZ = 10e6;
bool sim_parse_rate(const char* text, double* hz);

// The cost of one modem-line access of the program, in microseconds of
// real time, as on a serial port behind the kernel; 0 (the default):
// none. With a clock rate set as well, the adapter runs free on the wall
// clock instead of waiting for the program, so a program too slow for the
// clock misses edges and bits, as on a bench, and its waits time out on
// the wall clock. Without a clock rate it has no effect. Lasts until set
// again, like the rate.
constexpr double SIM_LATENCY_MAX_US = 100000.0;
void sim_set_port_latency(double us);
double sim_port_latency();
// Reads a latency: a number of microseconds from 0 to SIM_LATENCY_MAX_US.
bool sim_parse_latency(const char* text, double* us);
// In virtual time the adapter knows when its lines next change and makes
// the status reads until then at once when the link asks it to (on by
// default): a wait that times out costs about what one read does. Off,
// every read is made one at a time, as on a real port; the link sees and
// does the same either way. Lasts until set again.
void sim_set_reads_at_once(bool on);

// Whether the simulator can keep its state in `path`: the file, if it is
// there, can be read and replaced, and its directory takes new files.
// False with an errno value in *err (EISDIR, EACCES, ENOENT, ...).
bool sim_state_writable(const char* path, int* err);

// What a state file holds.
struct sim_state_image {
  int family = 0;         // SIM_KQ5 or SIM_P4N; 0 when the text names none
  uint16_t mode_word = 0;
  uint16_t dac[64] = {};  // cells the text does not give keep what they held
  uint16_t ee[768] = {};
  long pid = 0;           // the process running this monitor; 0: none
  long long applied = 0;  // the last control-file change it applied
};
// Reads a state file's bytes into `image`, which the caller fills with
// the values to keep where the text gives none. Register and EEPROM lines
// count only after the family line. True when every line was understood;
// otherwise false with the first line that was not in *why (the rest is
// still read).
bool sim_state_parse(const char* data, std::size_t n, sim_state_image& image, const char** why);
constexpr long SIM_SAVE_INTERVAL_MS = 250;
uint64_t sim_state_saves();  // state files written since the start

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
// The control-register writes with these numbers (0 the next one from
// now) take `us` microseconds longer, as if the program had been held up
// there: the write lands that much later on the line.
void sim_stall_writes(const std::vector<long>& writes, long us);
// The next reply the monitor gives is these bytes instead of its own (the
// command is still carried out). Queued replies are used in order.
void sim_next_reply(const std::vector<uint8_t>& bytes);

// The file a running simulator re-reads when it changes, written by the
// monsim command: "monsim.ctl" in the directory of the state file.
constexpr const char* SIM_CONTROL_FILE = "monsim.ctl";
