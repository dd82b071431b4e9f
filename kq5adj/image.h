// EEPROM image files of kq5adj: 512 16-bit words as hexadecimal text.
// The reader is shared with the final tune, which reads its mask and
// typical files the same way.
#pragma once
#include <cstdint>
#include <cstdio>

#include "procedure/backup_file.h"
#include "procedure/image_file.h"

// Number of words in an image (the whole EEPROM).
constexpr int IMAGE_WORDS = 512;

// Reads the first 512 hexadecimal numbers of an open text file into
// words[0..511] (see image_read_values). Does not close fp.
bool image_read_words(FILE* fp, uint16_t words[IMAGE_WORDS]);

// The image of the menus' save, load and verify and of the commands.
extern const image_format kq5_image;
// The whole EEPROM of --backup and --restore: the same 512 words.
extern const backup_format kq5_backup;
