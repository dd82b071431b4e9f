// The hand-made data files (timings, DAF and colour factors, final-tune
// lists, EEPROM images) are sequences of white-space-separated fields.
// Names are read as words; numbers are read the way the stations' formatted
// input read them: white space skipped, then the longest run of characters
// that forms a number of that kind, however many digits it has. The number
// ends at the first character that cannot belong to it, and the next read
// starts there; nothing beyond the last number asked for is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads the next white-space-delimited word of fp into buf, keeping at most
// size - 1 characters (zero-terminated); the rest of a longer word is read
// and dropped, so a name never overruns its field. Returns the length of
// the whole word as it stood in the file, 0 at the end of the file. A DOS
// end-of-file mark (Ctrl-Z) ends the file like its real end.
std::size_t field_read(FILE* fp, char* buf, std::size_t size);

// Room for a file name of any length the system takes (a path of up to
// 4095 characters) with its terminating zero.
constexpr std::size_t FIELD_NAME_SIZE = 4096;

// As field_read, for a name that stands for a file: a word too long for
// buf leaves it empty, so that no file is ever opened under a cut name.
std::size_t field_read_name(FILE* fp, char* buf, std::size_t size);

// Skips white space; true when the file (or its end-of-file mark) ends
// there, so that a record cut short by the end can be told from a field
// that is not a number.
bool field_at_end(FILE* fp);

// Drops the rest of the word the last read stopped in (nothing when it
// stopped at white space).
void field_skip_word(FILE* fp);

// A decimal floating-point number ("%f": sign, digits, point, exponent) as
// a finite float, as the stations' conversion read it: "inf", "nan" and
// hexadecimal floats are no numbers to it. False when no number starts
// there or its value is too large for a float.
bool field_scan_float(FILE* fp, float* value);

// A decimal integer ("%d", optionally signed) within -32768 to 32767.
// False when no number starts there or it lies outside.
bool field_scan_dec16(FILE* fp, int16_t* value);

// As field_scan_dec16, but a number of any size is taken as its low 16
// bits, two's complement, as a 16-bit "%d" stored it.
bool field_scan_dec16_wrapped(FILE* fp, int16_t* value);

// A hexadecimal integer ("%x": optional sign, optional 0x prefix, digits in
// either case) whose digits fit in 16 bits; a minus sign negates it within
// 16 bits, so -1 is 0xFFFF. False when no number starts there or its digits
// need more than 16 bits.
bool field_scan_hex16(FILE* fp, uint16_t* value);

// A hexadecimal integer of any size that is read and not kept.
bool field_scan_hex_dropped(FILE* fp);
