// The hand-made data files (timings, DAF and colour factors, final-tune
// lists, EEPROM images) are sequences of white-space-separated fields.
// These read one field at a time and check the numbers in them.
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

// A decimal integer, optionally signed, filling the whole word and within
// -32768 to 32767. False for anything else.
bool field_dec16(const char* text, int16_t* value);

// A hexadecimal number (digits in either case, an optional 0x prefix)
// filling the whole word and within 0 to 0xFFFF. False for anything else.
bool field_hex16(const char* text, uint16_t* value);

// As field_hex16, digits only (no prefix): the form of EEPROM image files.
bool field_hex16_digits(const char* text, uint16_t* value);

// A finite decimal number filling the whole word, as a float.
bool field_float(const char* text, float* value);

// The next field of fp read and checked as one of the numbers above; false
// at the end of the file, for a word too long to be a number, or for one
// that is not a number of that kind.
bool field_next_float(FILE* fp, float* value);
bool field_next_hex16(FILE* fp, uint16_t* value);
bool field_next_hex16_digits(FILE* fp, uint16_t* value);
