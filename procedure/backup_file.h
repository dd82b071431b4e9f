// Whole-EEPROM backups: every cell of the monitor's EEPROM in one text
// file that names the program, the number of cells and their width, gives
// every row its address and ends with a check value over the cells, so
// that a file of the other program, a file cut short or changed by hand
// is refused whole before anything is sent.
//
//   p4nadj EEPROM backup, 768 cells of 8 bits
//   000: 12 34 ... (16 cells a row, 2 digits each)
//   ...
//   2f0: ...
//   crc32 1a2b3c4d
//
// kq5adj's has 512 cells of 16 bits, 8 a row, 4 digits each. Lines end
// with a line feed (a carriage return before it is accepted).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The most cells an EEPROM has (p4nadj's three pages of 256).
constexpr int BACKUP_MAX_CELLS = 768;

struct backup_format {
  const char* program;  // "kq5adj", "p4nadj": the first line names it
  int cells;            // the whole EEPROM
  int bits;             // of a cell: 8 or 16
  int per_row;          // cells on a row of the file
  uint16_t (*read)(uint16_t address);
  void (*write)(uint16_t address, uint16_t value);
};

// The file's text of cells[0..format.cells-1].
void backup_print(FILE* fp, const backup_format& format, const uint16_t* cells);

enum backup_read_result {
  BACKUP_OK,
  BACKUP_NOT_A_BACKUP,     // it does not begin as a backup does
  BACKUP_OTHER_EEPROM,     // another program's backup, or another EEPROM's size
  BACKUP_DAMAGED,          // a row or the check value missing or not as written
  BACKUP_CHECK_MISMATCH,   // the cells do not give the check value: changed since
};

// Reads a whole backup into cells[]; on anything but BACKUP_OK cells[]
// must not be sent, and why (when given) says what is wrong, with the
// line number where it helps.
backup_read_result backup_read(FILE* fp, const backup_format& format, uint16_t* cells, char* why,
                               std::size_t size);
