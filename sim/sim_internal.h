// What the parts of the simulator share among themselves: the adapter
// (virtual time, the modem lines), the monitor (frame decoding, faults),
// the two family models, the state file and the control file.
#pragma once
#include <cstdint>

#include "sim/sim.h"

#include <cstdio>
#include <string>

// Virtual time. One register access of the program takes ACCESS_NS; the
// adapter's clock runs at a bit period of 2 x HALF_NS. A clock rate set
// with sim_set_clock_rate gives other figures (adapter.cc).
constexpr uint64_t SIM_ACCESS_NS = 1000;
constexpr uint64_t SIM_HALF_NS = 4000;

// Adapter (adapter.cc).
struct port_backend;
port_backend* sim_port_backend();
void sim_pause_hook(long passes);
void adapter_reset();
uint64_t adapter_now_ns();
// Queues bytes to be clocked out to the PC, the first after `delay_ns`.
void adapter_queue(const uint8_t* bytes, int n, uint64_t delay_ns);
// Drops whatever the adapter was about to send.
void adapter_cancel();
// Half a clock period, in virtual time.
uint64_t adapter_half_ns();

// Monitor (monitor.cc).
void monitor_reset();
// A byte the adapter clocked in from the PC, complete at `now_ns`.
void monitor_byte_in(uint8_t byte, uint64_t now_ns);
// Seeded bit-flip decisions of the line faults.
bool monitor_chance(double p);
void monitor_trim_logs();
// Frames answered since the start (what answer_limit counts).
long monitor_answered();
// A partial frame lying still for longer than this is forgotten.
uint64_t monitor_frame_gap_ns();

// Family models (kq5_model.cc, p4n_model.cc). A write returns true when
// it changed the state that is kept in the state file.
void kq5_fresh();
uint16_t kq5_read(uint8_t cmd, uint8_t param);
bool kq5_write(uint8_t cmd, uint8_t param, uint16_t data);
void p4n_fresh();
uint16_t p4n_read(uint8_t cmd, uint8_t param);
bool p4n_write(uint8_t cmd, uint8_t param, uint16_t data);
// What each model has in effect, as "now" lines of the state file.
void kq5_now(FILE* f);
void p4n_now(FILE* f);

// Timing recognition shared by the models (presets.cc): the index of the
// factory preset in `table` that the signal matches, or -1.
int preset_match(const sim_preset* table, int count, const sim_signal& s);
// Counts within 1 % of each other.
bool counts_close(uint16_t a, uint16_t b);
// A measured period count: `count` spread by the jitter of the input,
// kept within 1 to `max` (a count of 0, no signal, stays 0).
uint16_t jittered(uint16_t count, uint16_t max);
// "N SEED" of the jitter in effect.
int jitter_counts();
uint64_t jitter_seed();

// State file (state_file.cc).
void state_set_path(const char* path);  // nullptr: no state kept
// Locks the file for this run; false (after a line "PROG: FILE: in use by
// process N (NAME)") when another process holds it.
bool state_claim();
bool state_load();                      // false: no file (fresh contents)
void state_changed();                   // saved now, or held back until it is time
void state_waiting();                   // the program waits for its input: the last change held back
void state_save();                      // saved now
// The first save of a run; false (after a line saying why, the file given
// back) when the file cannot be written.
bool state_start_save();
void state_end();                       // the last save: the monitor stops running
// Reads a file of at most a megabyte whole; false with errno set.
bool sim_read_small_file(const char* path, std::string& text);

// Control file (control.cc).
void control_set_dir(const char* state_path);  // nullptr: no control file
// Cheap: looks at the file at most every CONTROL_LOOK_NS of wall-clock
// time while calls come less than CONTROL_IDLE_NS apart, at once after a
// longer gap, and re-reads it when it has changed.
void control_check();
constexpr long long CONTROL_LOOK_NS = 3000000;
constexpr long long CONTROL_IDLE_NS = 20000;
long long control_applied();                   // the last change count applied
