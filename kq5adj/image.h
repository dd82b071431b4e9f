// EEPROM image files of kq5adj: 512 16-bit words as hexadecimal text.
// The reader is shared with the final tune, which reads its mask and
// typical files the same way.
#pragma once
#include <cstdint>
#include <cstdio>

// Number of words in an image (the whole EEPROM).
constexpr int IMAGE_WORDS = 512;

// Reads the first 512 hexadecimal numbers of an open text file into
// words[0..511], in order. Numbers may be separated by any white space
// (blanks, tabs, CR, LF), digits in either case, no "0x" prefix; line
// structure and field widths are not checked, and anything after the
// 512th number is ignored. True only when 512 numbers that each fit in
// 16 bits were read; false when the file holds fewer, or a token before
// the 512th number is not a hexadecimal number or is too large. On false
// words[] holds no usable contents and must not be sent or compared.
// Reads from the current position of fp; does not close it.
bool image_read_words(FILE* fp, uint16_t words[IMAGE_WORDS]);

// One line in the style of the program's messages, printed when an image
// file does not hold 512 usable words (nothing has been written then).
extern const char IMAGE_BAD_FILE_MSG[];
