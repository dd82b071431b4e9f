// The monitor link shared by kq5adj and p4nadj: clocked bit-serial bytes
// over the serial port's modem lines and the READDATA / WRITEDATA frames.
// Built once for both programs; each program sets its back-off unit at
// start and includes its own command table (link/commands_*.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/exit_status.h"
#include "platform/port.h"

// Byte transport.
int16_t link_put_byte(uint16_t byte);                // 0, or -1 on time-out
int16_t link_get_bytes(uint16_t* buffer, uint16_t n);  // 6, or -1 on time-out

// The guard against clock edges missed while the program was held up
// between two looks at the port. link_guard_begin starts an exchange;
// link_guard_end says whether, since then, the port went unwatched long
// enough to hide an edge, by the adapter's half clock period (measured
// over the bytes clocked): edges come at least a half period apart, so a
// stretch is safe when it was shorter than PORT_UNWATCHED_PERCENT of a
// half period since the last status read, or of two half periods since
// the read before the last edge seen; a data bit must be on RTS within
// that share of a half period after the read before the clock was seen
// to fall. It tells whether that happened while a byte went out (the
// monitor may have taken another frame) or while bytes came in (the reply
// may be another one). The frame layer counts such an exchange as a
// failed attempt. Times are the port's own (port_now_ns).
struct link_guard_verdict {
  bool out_missed = false;
  bool in_missed = false;
  long long half_ns = 0;  // the half period the stretches were held against (0: none measured)
  // The longest half period a stretch needed, while a byte went out and
  // while bytes came in.
  long long need_out_ns = 0;
  long long need_in_ns = 0;
  bool missed() const { return out_missed || in_missed; }
};
void link_guard_begin();
link_guard_verdict link_guard_end();
// On by default; off (for the benchmark that measures its cost) the link
// times nothing and link_guard_end finds nothing.
void link_guard_set(bool on);

// Writes sent again because their frame went out while a clock edge may
// have passed unseen: the monitor may have taken it for a write to
// another cell or register. The count since the last clear, and the two
// lines that tell the operator (what happened; how to check).
int link_suspect_writes();
void link_suspect_writes_clear();
void link_suspect_write_notice(char* what, std::size_t what_size, char* check, std::size_t check_size);

// Frames. Both return 0, always, and only once the monitor has answered.
int readdata(uint16_t command, uint16_t parameter, uint16_t* value);
int writedata(uint16_t command, uint16_t parameter, uint16_t data);

// BEL and "OK ? enter CRLF", then waits for the operator's Return. When
// the input ends there, the program ends with STATUS_LINK_FAILED: the link
// was failing and the operation did not finish.
void link_fail_prompt();
// Busy-waits count x the back-off unit calibrated passes; returns count.
int16_t link_backoff(int16_t count);
// The number of empty passes one unit of link_backoff stands for, set once
// by the program at start (100 in kq5adj, 1000 in p4nadj).
void link_set_backoff_unit(long passes);
long link_backoff_unit();

// Readable trace of every exchange (nullptr switches it off).
void link_trace(FILE* out);
// A line of the trace could not be written (said once, as it happened).
bool link_trace_lost();

// Verify after write. The frame's checksum cannot see two flipped bits
// that cancel, so a program may have the link read back what it writes to
// the monitor's EEPROM: for each of its EEPROM write commands, the read
// command that answers the same cell (with the same parameter byte) and
// the bits of the answer that hold what was written.
struct link_write_check {
  uint16_t write_command;
  uint16_t read_command;
  uint16_t mask;
  uint16_t first_address;  // the EEPROM address of the page's first cell,
                           // or LINK_NO_EEPROM for the live registers
};
constexpr uint16_t LINK_NO_EEPROM = 0xFFFF;
// From now on every writedata with one of these commands reads the cell
// back and writes it again until it holds the data; nullptr (the default)
// switches the read-back off, and the frames are those of a plain write.
void link_verify_writes(const link_write_check* checks, int count);
bool link_verifying();
const link_write_check* link_write_check_for(uint16_t write_command);
const link_write_check* link_write_checks(int* count);

// Confirmed reads. The same blind spot lets a reply from another cell, or
// a value with a flipped bit, through as a sound answer, and a request
// damaged the same way twice gets the same wrong answer twice. From now on
// a reply whose first byte is not ACK is a failed reply (for writes too),
// and every readdata asks again until the same answer has come twice in a
// row while the line has been quiet (1024 exchanges without a failure of
// any kind), three times (four for 0) once it has not; a value that keeps
// changing is reported
// like a failing link at every 11th disagreement. A count the monitor
// measures changes from one read to the next by itself, so the commands
// in `measured` are read three times and the middle of the three answers
// is taken: one stray answer is outvoted. nullptr switches confirmation
// off.
void link_confirm_reads(const uint16_t* measured, int count);
bool link_confirming();
// One read compared with what the cell should answer (the bits of mask):
// true when it does (when reads are confirmed and the line has not been
// quiet, two answers must fit, three for 0). An answer that differs is
// confirmed before
// it counts (when reads are confirmed). *value gets the answer that
// counted.
bool readdata_expecting(uint16_t command, uint16_t parameter, uint16_t expected, uint16_t mask,
                        uint16_t* value);
// A run of EEPROM writes that a check of the whole EEPROM follows at once
// (an image load): while on, those writes are recorded in the copy of the
// EEPROM without their read-back, which the check does for every cell.
void link_check_writes_later(bool on);
// True from the moment the writedata under way has sent its whole frame
// (the monitor may have carried it out) until it returns: a program ended
// meanwhile cannot tell whether that write took effect.
bool link_write_in_flight();

// The EEPROM as the program knows it, for --verify. The link keeps a copy
// of every cell of the pages that link_verify_writes names: read whole
// (with confirmed reads) just before the run's first write of any kind,
// then kept up to date by every EEPROM write the program makes. A write
// whose address or command was damaged on the way may land on another cell
// and still pass its read-back, so after a store the program calls
// eeprom_settle: the whole EEPROM is read, every cell that differs from
// the copy is written again, and so on until a pass finds nothing. A cell
// is written back only with a value the copy has confirmed (read with
// confirmed reads, or written or expected by the program).
// All of these do nothing unless eeprom_shadow_keep(true) was called.
void eeprom_shadow_keep(bool on);
bool eeprom_shadow_kept();
// A cell the monitor writes itself on a command about to be sent (the
// interpolation point commands), or one the program is about to write (an
// image load): from now on it should hold value. A cell said so before the
// copy is taken is not read for it.
void eeprom_expect(uint16_t address, uint16_t value);
void eeprom_settle();
// Leaving a screen that sent live register values (or anything but
// checked EEPROM writes): such a frame, damaged into an EEPROM write,
// passes its own check, so the whole EEPROM is checked as after a store,
// unless a check has run since.
void eeprom_settle_live();
// After a store whose cells the monitor chooses itself: the cells from
// first to last are read again (confirmed) and taken as they now are.
void eeprom_take_as_is(uint16_t first, uint16_t last);
// The monitor may have changed its EEPROM by itself (its own front-panel
// menu, worked by key pushes): the copy is read again before the next
// store needs it, so that no check writes back what the monitor stored.
void eeprom_shadow_forget();
// Everything --verify asks for: read-back of the EEPROM writes in checks,
// confirmed reads, the copy of the EEPROM. nullptr switches all of it off.
void link_verify_all(const link_write_check* checks, int count, const uint16_t* measured, int measured_count);
// The program knows what every cell should hold (a restore of a whole
// backup): the copy is taken from values[] (indexed by EEPROM address)
// without reading the EEPROM. Ignored when values[] does not cover every
// cell of the copy.
void eeprom_shadow_take(const uint16_t* values, int count);
// One read of an EEPROM cell compared with value, through the copy's read
// commands: true when it holds it. An answer that differs is confirmed
// before it counts. False whenever the copy is not kept.
bool eeprom_cell_holds(uint16_t address, uint16_t value);
// The number of cells the copy covers (0 when none).
int eeprom_shadow_cells();
// What the copy's first reading and the pass over the whole EEPROM are
// doing, for a progress display: `hook` is called before each cell with
// the cells done so far and the cells of the whole read, and once more
// with done equal to total when the read is over (nullptr: none).
enum eeprom_read_kind { EEPROM_READING_COPY, EEPROM_CHECKING };
void eeprom_shadow_progress(void (*hook)(eeprom_read_kind kind, int done, int total));
// Inside the link: the copy is read if it has not been yet (before the
// first write of the run, or again after eeprom_shadow_forget when a check
// needs it), a write that has been read back is recorded, and a write of
// anything else is noted for eeprom_settle_live.
void eeprom_shadow_ready();
void eeprom_shadow_before_write();
void eeprom_shadow_note(const link_write_check& page, uint16_t parameter, uint16_t data);
void eeprom_shadow_other_write();
// A confirmed answer from an EEPROM cell that the copy knows and that
// holds something else: a stray frame has changed the cell since. The
// program is given what the cell should hold (so that a store that merges
// bits into it does not build on the damage), and the next check mends it.
void eeprom_shadow_answer(uint16_t command, uint16_t parameter, uint16_t* value);
