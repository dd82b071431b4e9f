// The monitor link shared by kq5adj and p4nadj: clocked bit-serial bytes
// over the serial port's modem lines and the READDATA / WRITEDATA frames.
// Built once for both programs; each program sets its back-off unit at
// start and includes its own command table (link/commands_*.h).
#pragma once
#include <cstdint>
#include <cstdio>

// Byte transport.
int16_t link_put_byte(uint16_t byte);                // 0, or -1 on time-out
int16_t link_get_bytes(uint16_t* buffer, uint16_t n);  // 6, or -1 on time-out

// Frames. Both return 0, always, and only once the monitor has answered.
int readdata(uint16_t command, uint16_t parameter, uint16_t* value);
int writedata(uint16_t command, uint16_t parameter, uint16_t data);

// BEL and "OK ? enter CRLF", then waits for the operator's Return. When
// the input ends there, the program ends with LINK_FAILED_STATUS: the link
// was failing and the operation did not finish.
void link_fail_prompt();
constexpr int LINK_FAILED_STATUS = 3;
// Busy-waits count x the back-off unit calibrated passes; returns count.
int16_t link_backoff(int16_t count);
// The number of empty passes one unit of link_backoff stands for, set once
// by the program at start (100 in kq5adj, 1000 in p4nadj).
void link_set_backoff_unit(long passes);
long link_backoff_unit();

// Readable trace of every exchange (nullptr switches it off).
void link_trace(FILE* out);

// Verify after write. The frame's checksum cannot see two flipped bits
// that cancel, so a program may have the link read back what it writes to
// the monitor's EEPROM: for each of its EEPROM write commands, the read
// command that answers the same cell (with the same parameter byte) and
// the bits of the answer that hold what was written.
struct link_write_check {
  uint16_t write_command;
  uint16_t read_command;
  uint16_t mask;
};
// From now on every writedata with one of these commands reads the cell
// back and writes it again until it holds the data; nullptr (the default)
// switches the read-back off, and the frames are those of a plain write.
void link_verify_writes(const link_write_check* checks, int count);
bool link_verifying();
