// EEPROM image files: the whole EEPROM saved to a text file, loaded back
// from one, or verified against one, the same way in both programs; each
// program gives its unit, layout and EEPROM access as an image_format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The most values an image holds.
constexpr int IMAGE_MAX_VALUES = 512;

struct image_format {
  const char* name_memory_file;  // holds the image file name used last
  int count;                     // values in an image
  int per_row;                   // values on a row of the screen and file
  const char* value_format;      // one value on the screen and in the file
  const char* row_label;         // the screen's row label, with the address
  const char* table_header;      // the transfer table's header line
  const char* table_rule;        // and the rule under it (no line break)
  uint16_t (*read)(uint16_t address);
  void (*write)(uint16_t address, uint16_t value);
  uint16_t stored_bits = 0xFFFF;  // the bits of a written value the cell keeps
};

// Reads the first `count` hexadecimal numbers of an open text file into
// values[], in order, each as a "%x" conversion reads it (digits in either
// case, any number of leading zeros, an optional 0x prefix and sign).
// Numbers may be separated by any white space; line structure and field
// widths are not checked, and anything after the last number is not read.
// A DOS end-of-file mark (Ctrl-Z) ends the text. True only when `count`
// numbers that each fit in 16 bits were read; on false values[] must not
// be sent or compared.
bool image_read_values(FILE* fp, uint16_t* values, int count);

// The longest image file name, remembered or typed.
constexpr std::size_t IMAGE_NAME_LEN = 63;

// An image file name as the name-memory file or the operator gave it.
struct image_file_name {
  char text[IMAGE_NAME_LEN + 1];
  bool too_long;  // the name was longer than the buffer; text holds its start
};

// The first white-space-delimited word of an open name-memory file into
// name (empty when the file holds none; a DOS end-of-file mark ends the
// text); a longer word is cut to the buffer and marked too_long.
void image_name_memory_parse(FILE* fp, image_file_name* name);

// One line in the style of the program's messages, printed when an image
// file does not hold the values it must (nothing has been written then).
extern const char IMAGE_BAD_FILE_MSG[];

void image_file_save(const image_format& format);
void image_file_load(const image_format& format);
void image_file_verify(const image_format& format);
