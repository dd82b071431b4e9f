// kq5adj's EEPROM image files: 512 words, 8 to a row in 5-character
// fields, the last file name used remembered in "KQ5adj.usp".
#include "kq5adj/image.h"

#include "kq5adj/kq5adj.h"

const image_format kq5_image = {
    "KQ5adj.usp",
    IMAGE_WORDS,
    8,
    " %4x",
    "%3x| ",
    "   |    0    1    2    3    4    5    6    7\n",
    "---+--------------------------------------------",
    ee_read_word,
    ee_write_word,
};

const backup_format kq5_backup = {"kq5adj", IMAGE_WORDS, 16, 8, ee_read_word, ee_write_word};

bool image_read_words(FILE* fp, uint16_t words[IMAGE_WORDS]) { return image_read_values(fp, words, IMAGE_WORDS); }

void image_save() { image_file_save(kq5_image); }
void image_load() { image_file_load(kq5_image); }
void image_verify() { image_file_verify(kq5_image); }
