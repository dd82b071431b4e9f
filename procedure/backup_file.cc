// Whole-EEPROM backups: the writer, and a reader that takes only a file
// exactly as the writer made it for this program's EEPROM.
#include "procedure/backup_file.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const char TITLE_MIDDLE[] = " EEPROM backup, ";

// The longest line of a backup is a row of 16 cells of 4 digits; anything
// longer is not a backup's.
constexpr std::size_t LINE_MAX = 128;

int digits_of(const backup_format& format) { return format.bits > 8 ? 4 : 2; }

int rows_of(const backup_format& format) { return (format.cells + format.per_row - 1) / format.per_row; }

// CRC-32 (the polynomial of zip and Ethernet) over the cells, a 16-bit
// cell high byte first.
uint32_t cells_crc(const backup_format& format, const uint16_t* cells) {
  uint32_t crc = 0xFFFFFFFFu;
  auto add = [&crc](unsigned byte) {
    crc ^= byte & 0xFFu;
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  };
  for (int a = 0; a < format.cells; a++) {
    if (format.bits > 8) add(cells[a] >> 8);
    add(cells[a]);
  }
  return ~crc;
}

// One line without its line feed (and a carriage return before it).
// False at the end of the file with nothing read, or for a line longer
// than a backup has (*too_long then).
bool read_line(FILE* fp, char* line, std::size_t* len, bool* too_long) {
  std::size_t n = 0;
  *too_long = false;
  int c;
  while ((c = std::getc(fp)) != EOF && c != '\n') {
    if (n + 1 >= LINE_MAX) {
      *too_long = true;
      return false;
    }
    line[n++] = static_cast<char>(c);
  }
  if (c == EOF) {
    // A last line without its line feed: the file was cut short.
    *len = n;
    line[n] = '\0';
    return false;
  }
  if (n > 0 && line[n - 1] == '\r') n--;
  line[n] = '\0';
  *len = n;
  return true;
}

// Exactly `count` hexadecimal digits at text; their value into *value.
bool hex_digits(const char* text, int count, unsigned* value) {
  unsigned v = 0;
  for (int i = 0; i < count; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c)) return false;
    v = v * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  *value = v;
  return true;
}

// A decimal number of at most 5 digits making up [text, end).
bool decimal(const char* text, const char* end, int* value) {
  if (end <= text || end - text > 5) return false;
  int v = 0;
  for (const char* p = text; p < end; p++) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    v = v * 10 + (*p - '0');
  }
  *value = v;
  return true;
}

void not_a_backup(const backup_format& format, char* why, std::size_t size) {
  std::snprintf(why, size, "not an EEPROM backup (line 1 is not \"%s%s%d cells of %d bits\")", format.program,
                TITLE_MIDDLE, format.cells, format.bits);
}

// The first line: "PROGRAM EEPROM backup, N cells of B bits".
backup_read_result check_title(const char* line, std::size_t len, const backup_format& format, char* why,
                               std::size_t size) {
  const char* middle = std::strstr(line, TITLE_MIDDLE);
  const char* cells_at = middle ? middle + sizeof TITLE_MIDDLE - 1 : nullptr;
  const char* cells_end = cells_at ? std::strstr(cells_at, " cells of ") : nullptr;
  const char* bits_at = cells_end ? cells_end + 10 : nullptr;
  const char* bits_end = bits_at ? std::strstr(bits_at, " bits") : nullptr;
  int cells = 0, bits = 0;
  if (!bits_end || bits_end + 5 != line + len || std::strlen(line) != len || !decimal(cells_at, cells_end, &cells) ||
      !decimal(bits_at, bits_end, &bits) || middle == line) {
    not_a_backup(format, why, size);
    return BACKUP_NOT_A_BACKUP;
  }
  std::size_t name_len = static_cast<std::size_t>(middle - line);
  bool same_program = name_len == std::strlen(format.program) && std::memcmp(line, format.program, name_len) == 0;
  if (same_program && cells == format.cells && bits == format.bits) return BACKUP_OK;
  // The other program's name is said only when it is a plain word.
  bool plain = name_len <= 16;
  for (std::size_t i = 0; plain && i < name_len; i++) plain = std::isalnum(static_cast<unsigned char>(line[i]));
  std::snprintf(why, size, "a backup of %s%.*s's EEPROM (%d cells of %d bits), not of %s's (%d cells of %d bits)",
                plain ? "" : "another program", plain ? static_cast<int>(name_len) : 0, line, cells, bits,
                format.program, format.cells, format.bits);
  return BACKUP_OTHER_EEPROM;
}

}  // namespace

void backup_print(FILE* fp, const backup_format& format, const uint16_t* cells) {
  std::fprintf(fp, "%s%s%d cells of %d bits\n", format.program, TITLE_MIDDLE, format.cells, format.bits);
  int digits = digits_of(format);
  for (int a = 0; a < format.cells; a++) {
    if (a % format.per_row == 0) std::fprintf(fp, "%s%03x:", a ? "\n" : "", static_cast<unsigned>(a));
    std::fprintf(fp, " %0*x", digits, static_cast<unsigned>(cells[a]));
  }
  std::fprintf(fp, "\ncrc32 %08x\n", static_cast<unsigned>(cells_crc(format, cells)));
}

backup_read_result backup_read(FILE* fp, const backup_format& format, uint16_t* cells, char* why,
                               std::size_t size) {
  char spare[160];
  if (!why || size == 0) {
    why = spare;
    size = sizeof spare;
  }
  why[0] = '\0';
  if (format.cells > BACKUP_MAX_CELLS) return BACKUP_OTHER_EEPROM;
  char line[LINE_MAX];
  std::size_t len = 0;
  bool too_long = false;
  if (!read_line(fp, line, &len, &too_long)) {
    not_a_backup(format, why, size);
    return BACKUP_NOT_A_BACKUP;
  }
  if (backup_read_result r = check_title(line, len, format, why, size); r != BACKUP_OK) return r;

  const int digits = digits_of(format);
  const int rows = rows_of(format);
  for (int row = 0; row < rows; row++) {
    const int first = row * format.per_row;
    const int in_row = format.cells - first < format.per_row ? format.cells - first : format.per_row;
    const int line_no = row + 2;
    bool whole = read_line(fp, line, &len, &too_long);
    unsigned address = 0;
    bool ok = whole && len == 4 + static_cast<std::size_t>(in_row * (1 + digits)) && hex_digits(line, 3, &address) &&
              address == static_cast<unsigned>(first) && line[3] == ':';
    for (int i = 0; ok && i < in_row; i++) {
      const char* field = line + 4 + i * (1 + digits);
      unsigned value = 0;
      ok = field[0] == ' ' && hex_digits(field + 1, digits, &value);
      cells[first + i] = static_cast<uint16_t>(value);
    }
    if (!ok) {
      std::snprintf(why, size, "line %d is not the row of address %03x (%d cells of %d digits)%s", line_no, first,
                    in_row, digits, whole || too_long ? "" : "; the file is cut short");
      return BACKUP_DAMAGED;
    }
  }

  const int check_line = rows + 2;
  unsigned check = 0;
  bool whole = read_line(fp, line, &len, &too_long);
  if (!whole || len != 14 || std::strncmp(line, "crc32 ", 6) != 0 || !hex_digits(line + 6, 8, &check)) {
    std::snprintf(why, size, "line %d is not the check value \"crc32 XXXXXXXX\"%s", check_line,
                  whole || too_long ? "" : "; the file is cut short");
    return BACKUP_DAMAGED;
  }
  if (std::getc(fp) != EOF) {
    std::snprintf(why, size, "text after the check value on line %d", check_line);
    return BACKUP_DAMAGED;
  }
  uint32_t crc = cells_crc(format, cells);
  if (crc != check) {
    std::snprintf(why, size, "its cells do not give its check value (crc32 %08x, not %08x): changed since it was written",
                  check, static_cast<unsigned>(crc));
    return BACKUP_CHECK_MISMATCH;
  }
  return BACKUP_OK;
}
