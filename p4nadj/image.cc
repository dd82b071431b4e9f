// p4nadj's EEPROM image files: the first 512 bytes, 16 to a row in
// 3-character fields, the last file name used remembered in "P4Nadj.usp";
// and its backups, which hold all three pages.
#include "p4nadj.h"
#include "procedure/image_file.h"

const char BYTE_TABLE_HEADER[] = "   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";
const char BYTE_TABLE_RULE[] = "---+------------------------------------------------";

namespace {

uint16_t image_byte_read(uint16_t address) { return eeprom_read_field(address, MASK_BYTE); }
void image_byte_write(uint16_t address, uint16_t value) { eeprom_write_field(address, MASK_BYTE, value); }

}  // namespace

const image_format p4n_image = {
    "P4Nadj.usp",
    IMAGE_BYTES,
    16,
    " %2x",
    "%3x|",
    BYTE_TABLE_HEADER,
    BYTE_TABLE_RULE,
    image_byte_read,
    image_byte_write,
};

const backup_format p4n_backup = {"p4nadj", EE_SIZE, 8, 16, image_byte_read, image_byte_write};

void image_save() { image_file_save(p4n_image); }
void image_load() { image_file_load(p4n_image); }
void image_verify() { image_file_verify(p4n_image); }
