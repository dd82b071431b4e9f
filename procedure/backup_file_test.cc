// Whole-EEPROM backups: what the writer makes reads back as it was, and
// every file that is not such a backup of this EEPROM whole is refused.
#include "procedure/backup_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// backup_print and backup_read use a format's figures but call neither of its function pointers,
// so these stubs only fill the two slots.
uint16_t no_read(uint16_t) { return 0; }
void no_write(uint16_t, uint16_t) {}

const backup_format bytes = {"p4nadj", 768, 8, 16, no_read, no_write};
const backup_format words = {"kq5adj", 512, 16, 8, no_read, no_write};

// The multiplier is odd, so neighbouring cells differ and a swapped or shifted cell shows. The
// mask keeps each value within the cell's width; a wider one would print extra digits and break
// the row's fixed length. For 8 bits, cells 0 and 1 are 1d and 54.
std::vector<uint16_t> pattern(const backup_format& f, unsigned salt = 0) {
  std::vector<uint16_t> v;
  for (int a = 0; a < f.cells; a++)
    v.push_back(static_cast<uint16_t>((a * 0x9E37u + 0x4B1Du + salt) & (f.bits > 8 ? 0xFFFFu : 0xFFu)));
  return v;
}

std::string printed(const backup_format& f, const std::vector<uint16_t>& cells) {
  char* text = nullptr;
  std::size_t len = 0;
  FILE* fp = open_memstream(&text, &len);
  backup_print(fp, f, cells.data());
  // The stream must be closed before text and len are used: open_memstream settles them only on a
  // flush or close. The buffer is then the caller's to free.
  std::fclose(fp);
  std::string s(text, len);
  std::free(text);
  return s;
}

struct read_back {
  backup_read_result result;
  std::vector<uint16_t> cells;
  std::string why;
};

// The text is taken by value because fmemopen wants a writable pointer. The cells start at the
// largest size and are cut to the format's count after the read, so that they compare equal to a
// pattern of that format.
read_back read_text(const backup_format& f, std::string text) {
  read_back r{BACKUP_OK, std::vector<uint16_t>(BACKUP_MAX_CELLS), ""};
  FILE* fp = fmemopen(text.data(), text.size(), "r");
  if (text.empty()) fp = fopen("/dev/null", "r");
  char why[200] = "";
  r.result = backup_read(fp, f, r.cells.data(), why, sizeof why);
  r.cells.resize(static_cast<std::size_t>(f.cells));
  r.why = why;
  std::fclose(fp);
  return r;
}

// Changes the first occurrence only. A missing `from` fails the test, so that a case cannot pass
// on a text that was never altered.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(Backup, WhatIsWrittenReadsBackInBothWidths) {
  for (const backup_format* f : {&bytes, &words}) {
    std::vector<uint16_t> cells = pattern(*f);
    std::string text = printed(*f, cells);
    read_back r = read_text(*f, text);
    ASSERT_EQ(r.result, BACKUP_OK) << f->program << ": " << r.why;
    EXPECT_EQ(r.cells, cells) << f->program;
    // The title, a row per per_row cells with its address, the check.
    int digits = f->bits > 8 ? 4 : 2;
    // Address and colon, a space and the digits for each cell, then the line feed: 4 + 16 * 3 + 1
    // = 53 for bytes, 4 + 8 * 5 + 1 = 45 for words. The 15 added below is the check line, 6 + 8 +
    // 1.
    std::size_t row_len = 4 + static_cast<std::size_t>(f->per_row * (1 + digits)) + 1;
    std::string title = std::string(f->program) + " EEPROM backup, " + std::to_string(f->cells) + " cells of " +
                        std::to_string(f->bits) + " bits\n";
    EXPECT_EQ(text.size(), title.size() + static_cast<std::size_t>(f->cells / f->per_row) * row_len + 15) << text;
    EXPECT_EQ(text.rfind(title, 0), 0u) << text;
    // Carried through DOS: CR LF line ends and upper-case digits read the same.
    std::string dos = title.substr(0, title.size() - 1) + "\r\n";
    for (std::size_t at = title.size(); at < text.size();) {
      std::size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      // The word "crc32 " is matched in lower case, so only the digits after it are raised.
      for (std::size_t i = line.rfind("crc32 ", 0) == 0 ? 6 : 0; i < line.size(); i++)
        line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
      dos += line + "\r\n";
      at = end + 1;
    }
    r = read_text(*f, dos);
    EXPECT_EQ(r.result, BACKUP_OK) << f->program << ": " << r.why;
    EXPECT_EQ(r.cells, cells);
  }
}

TEST(Backup, AFileCutShortAnywhereIsRefused) {
  std::string text = printed(bytes, pattern(bytes));
  // The last cut drops nothing but the final line feed, and that too must be refused.
  for (std::size_t n = 0; n < text.size(); n++) {
    read_back r = read_text(bytes, text.substr(0, n));
    ASSERT_NE(r.result, BACKUP_OK) << "cut after " << n << " of " << text.size() << " bytes";
  }
  read_back r = read_text(bytes, text.substr(0, text.find("\n080:") + 1));
  EXPECT_EQ(r.result, BACKUP_DAMAGED);
  EXPECT_EQ(r.why, "line 10 is not the row of address 080 (16 cells of 2 digits); the file is cut short");
}

TEST(Backup, AnotherFileOrAnEditedOneIsRefused) {
  const std::string p4n = printed(bytes, pattern(bytes));
  const std::string kq5 = printed(words, pattern(words));
  const std::size_t row0 = p4n.find("\n000: ") + 1;
  const std::string cell0 = p4n.substr(row0, 7);  // "000: xx"
  std::string changed_cell = cell0;
  // Another valid digit (1d becomes 10) leaves the row well formed, so only the check value can
  // catch the change.
  changed_cell[6] = cell0[6] == '0' ? '1' : '0';
  std::string two_cells_swapped = p4n;
  // Exchanges the two digits of cell 0 with those of cell 1: "1d 54" becomes "54 1d". A plain sum
  // would not notice; the CRC depends on the order.
  std::swap(two_cells_swapped[row0 + 5], two_cells_swapped[row0 + 8]);
  std::swap(two_cells_swapped[row0 + 6], two_cells_swapped[row0 + 9]);
  ASSERT_NE(two_cells_swapped, p4n);
  struct refused {
    const char* what;
    const backup_format* format;
    std::string text;
    backup_read_result result;
    const char* why;  // its start
  };
  const refused cases[] = {
      {"kq5adj's backup given to p4nadj", &bytes, kq5, BACKUP_OTHER_EEPROM,
       "a backup of kq5adj's EEPROM (512 cells of 16 bits), not of p4nadj's (768 cells of 8 bits)"},
      {"p4nadj's backup given to kq5adj", &words, p4n, BACKUP_OTHER_EEPROM, "a backup of p4nadj's EEPROM"},
      {"another cell count", &bytes, replaced(p4n, "768 cells", "512 cells"), BACKUP_OTHER_EEPROM,
       "a backup of p4nadj's EEPROM (512 cells of 8 bits)"},
      {"a name that is no plain word", &bytes, replaced(p4n, "p4nadj", "p4\x1b[2J"), BACKUP_OTHER_EEPROM,
       "a backup of another program's EEPROM"},
      {"an image file", &bytes, "\r\n 1f c7 41", BACKUP_NOT_A_BACKUP, "not an EEPROM backup (line 1 is not"},
      {"an empty file", &bytes, "", BACKUP_NOT_A_BACKUP, "not an EEPROM backup"},
      {"a cell changed by hand", &bytes, replaced(p4n, cell0, changed_cell), BACKUP_CHECK_MISMATCH,
       "its cells do not give its check value"},
      {"two cells swapped", &bytes, two_cells_swapped, BACKUP_CHECK_MISMATCH, "its cells do not give"},
      {"a cell of three digits", &bytes, replaced(p4n, cell0, "000: 0" + cell0.substr(5)), BACKUP_DAMAGED,
       "line 2 is not the row of address 000"},
      {"a row left out", &bytes, replaced(p4n, p4n.substr(p4n.find("010:"), 53), ""), BACKUP_DAMAGED,
       "line 3 is not the row of address 010"},
      {"a blank line", &bytes, replaced(p4n, "\n010:", "\n\n010:"), BACKUP_DAMAGED, "line 3 is not the row"},
      {"a non-hexadecimal digit", &bytes, replaced(p4n, cell0, cell0.substr(0, 6) + "g"), BACKUP_DAMAGED, "line 2"},
      {"a NUL in a row", &bytes, replaced(p4n, cell0, cell0.substr(0, 6) + std::string(1, '\0')), BACKUP_DAMAGED, "line 2"},
      {"text after the check value", &bytes, p4n + "\n", BACKUP_DAMAGED, "text after the check value on line 50"},
      {"the check value left out", &bytes, p4n.substr(0, p4n.find("crc32")), BACKUP_DAMAGED,
       "line 50 is not the check value"},
      {"a line far too long", &bytes, replaced(p4n, "000:", std::string(4000, '0') + ":"), BACKUP_DAMAGED,
       "line 2 is not the row"},
  };
  for (const refused& c : cases) {
    read_back r = read_text(*c.format, c.text);
    EXPECT_EQ(r.result, c.result) << c.what << ": " << r.why;
    // Finding the text at position 0 means that the message begins with it; the rest of the
    // message is left open.
    EXPECT_EQ(r.why.rfind(c.why, 0), 0u) << c.what << ": " << r.why;
  }
}

}  // namespace
