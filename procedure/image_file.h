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

// The transfers themselves, shared by the menus (which show the transfer
// table) and the command line (which shows a progress line). `step` is
// called for every value as it goes, in address order; nullptr for none.
using image_step = void (*)(const image_format& format, uint16_t address, uint16_t value);

enum image_file_result {
  IMAGE_FILE_OK,
  IMAGE_FILE_OPEN_ERROR,   // the file cannot be opened or created (errno says why)
  IMAGE_FILE_AMBIGUOUS,    // several files match the name in different letter case, none exactly
  IMAGE_FILE_DATA_ERROR,   // it does not hold the values of an image
  IMAGE_FILE_WRITE_ERROR,  // writing it failed; an older file of that name is intact
  IMAGE_FILE_WRITE_ERROR_IN_PLACE,  // writing it over the old one (no temporary file could be made)
                                    // failed; the file is left empty
};

// The whole image file `name` (found the DOS way) read and checked into
// values[]; on anything but IMAGE_FILE_OK values[] must not be used.
image_file_result image_file_read_values(const image_format& format, const char* name, uint16_t* values);

// Every EEPROM value into values[].
void image_eeprom_read(const image_format& format, uint16_t* values, image_step step);
// values[] into the EEPROM; with verify after write the whole EEPROM is
// then checked and mended until it holds the image.
void image_eeprom_write(const image_format& format, const uint16_t* values, image_step step);

// An image file's text: a CR LF before every row, the values in the
// format's fields.
void image_values_print(FILE* fp, const image_format& format, const uint16_t* values);
// The file `name` written whole or not at all: `fill` writes its contents
// (reading the EEPROM as it goes) into a temporary file that replaces an
// older file of that name only once it is complete (and is dropped when
// the program ends in the middle).
image_file_result image_file_write(const char* name, void (*fill)(FILE* fp, void* context), void* context);
// The whole EEPROM into the file `name`, through a temporary file that
// replaces an older image only once it is complete (and is dropped when
// the program ends in the middle).
image_file_result image_file_store(const image_format& format, const char* name, image_step step);

// The comparison line of one address whose EEPROM value is not the
// file's: address, file value, EEPROM value, line break.
extern const char IMAGE_DIFFERENCE_FORMAT[];
// Reads the EEPROM address by address and compares it with values[]:
// `at` before each read, `difference` for each cell that differs.
// Returns the number of differences.
int image_eeprom_compare(const image_format& format, const uint16_t* values, void (*at)(uint16_t address),
                         void (*difference)(uint16_t address, uint16_t file, uint16_t eeprom));

// The transfer table of `count` values (the header, its rule, one row
// per per_row values with its label) as plain lines.
void image_table_print(FILE* fp, const image_format& format, const uint16_t* values, int count);

// The menus' save, load and verify: the file-name dialogue, the transfer
// table on the screen, the name remembered.
void image_file_save(const image_format& format);
void image_file_load(const image_format& format);
void image_file_verify(const image_format& format);
