// The service screens of p4nadj: the input-frequency histogram, one EEPROM
// byte read or written by hand, and the listing of the first 512 EEPROM
// bytes.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "p4nadj.h"

namespace {

// The answers to the hexadecimal questions go into a buffer of this size:
// at most 9 characters and the line feed.
constexpr std::size_t ANSWER_BUFFER = 10;

// ---- input frequencies --------------------------------------------------------

// A sample lands on row reference - sample + 12: the reference count itself
// on row 12, rows 1 to 23 for samples within 11 of it. Anything else is an
// error, shown on the error row.
constexpr int16_t HISTOGRAM_CENTRE = 12;
constexpr int16_t HISTOGRAM_SIZE = 24;
constexpr int16_t ERROR_ROW = 23;
// How often a count has been seen stays at this once reached.
constexpr int16_t SEEN_MAX = 32767;

// The two directions of the screen: the count read, the column of its
// figures and the lines shown.
struct freq_direction {
  uint16_t command;
  int16_t column;
  const char* entry_format;  // sample, times seen
  const char* error_format;  // errors so far, sample
};

constexpr freq_direction freq_directions[2] = {
    {CMD_FH_COUNT, 1, "FH:%4d count:%4d", "FH ERROR count:%4d fh:%4d     "},
    {CMD_FV_COUNT, 40, "FV:%4d count:%4d", "FV ERROR count:%4d fv:%4d    "},
};

struct freq_histogram {
  int16_t reference;
  int16_t seen[HISTOGRAM_SIZE];
  int16_t errors;
};

// A period count as the monitor answers it, bit 15 included.
int16_t count_read(uint16_t command) {
  uint16_t count = 0;
  readdata(command, 0, &count);
  return static_cast<int16_t>(count);
}

void seen_once_more(int16_t* n) {
  if (*n < SEEN_MAX) ++*n;
}

void histogram_add(const freq_direction& dir, freq_histogram* h, int16_t sample) {
  // In 16 bits, as the counts are.
  int16_t d = static_cast<int16_t>(h->reference - sample + HISTOGRAM_CENTRE);
  if (d <= 0 || d >= HISTOGRAM_SIZE) {
    seen_once_more(&h->errors);
    scr_locate(dir.column, ERROR_ROW);
    term_printf(dir.error_format, h->errors, sample);
  } else {
    seen_once_more(&h->seen[d]);
    scr_locate(dir.column, d);
    term_printf(dir.entry_format, sample, h->seen[d]);
  }
}

// ---- EEPROM listing ------------------------------------------------------------

constexpr uint16_t LIST_BYTES = 0x200;
constexpr uint16_t LIST_PAGE = 0x100;  // the listing stops for a key after this many bytes
constexpr uint16_t LIST_ROW = 16;

// Printed for an address beyond the last EEPROM byte; nothing is sent then.
const char OUTSIDE_EEPROM_MSG[] = "address 0x%s is outside the EEPROM (0x0 - 0x2ff)";

// The address question of the read and write screens; false when the
// answer holds no address. `outside` is empty for an EEPROM address, else
// the address as typed: a negative or too large number is never taken for
// the address it would wrap to, whatever its sign or length.
bool address_ask(unsigned long* address, char outside[HEX_TYPED_SIZE]) {
  term_puts("input address > 0x");
  outside[0] = '\0';
  hex_answer_kind kind = hex_answer_get(address, outside);
  bool negative = outside[0] == '-';
  if (kind == HEX_NUMBER && *address < EE_SIZE && (!negative || *address == 0)) outside[0] = '\0';
  return kind == HEX_NUMBER || kind == HEX_TOO_LARGE;
}

}  // namespace

hex_answer_kind hex_answer_get(unsigned long* value, char* typed) {
  char answer[ANSWER_BUFFER + 1];
  std::memset(answer, 0, sizeof answer);
  if (!line_get_flag(answer, ANSWER_BUFFER)) return HEX_EMPTY;
  // Without a line feed in the buffer the answer was longer than the buffer
  // holds, or the input ended before Return: neither is taken.
  char* end = static_cast<char*>(std::memchr(answer, '\n', ANSWER_BUFFER));
  if (!end) return HEX_NONE;
  *end = '\0';
  // What "%x" takes: blanks, a sign, a 0x prefix and hexadecimal digits, up
  // to the first character that is none of these.
  char* stop = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(answer, &stop, 16);
  if (stop == answer) return HEX_NONE;
  const char* start = answer;
  while (std::isspace(static_cast<unsigned char>(*start))) start++;
  bool negative = *start == '-';
  if (typed) {
    // Sign and digits, without the prefix.
    const char* digits = start + (*start == '-' || *start == '+');
    if (stop > digits + 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
    std::snprintf(typed, HEX_TYPED_SIZE, "%s%.*s", negative ? "-" : "", static_cast<int>(stop - digits), digits);
  }
  unsigned long magnitude = negative ? 0ul - v : v;
  if (errno == ERANGE || magnitude > 0xFFFFFFFFul) return HEX_TOO_LARGE;
  *value = v & 0xFFFFFFFFul;
  return HEX_NUMBER;
}

void input_freq_screen() {
  freq_histogram histogram[2] = {};
  for (int i = 0; i < 2; i++) histogram[i].reference = count_read(freq_directions[i].command);
  scr_clear();
  for (;;) {
    // The screen measures until a key is pressed; then "g" goes on with the
    // same histograms and any other key leaves.
    if (key_poll() != 0) {
      int k = wait_any_key();
      if (k != 'g' && k != 'G') return;
    }
    int16_t sample[2];
    for (int i = 0; i < 2; i++) sample[i] = count_read(freq_directions[i].command);
    for (int i = 0; i < 2; i++) histogram_add(freq_directions[i], &histogram[i], sample[i]);
    link_backoff(20);
  }
}

void eeprom_read_screen() {
  unsigned long address = 0;
  char outside[HEX_TYPED_SIZE];
  if (!address_ask(&address, outside)) return;
  if (outside[0]) {
    term_printf(OUTSIDE_EEPROM_MSG, outside);
    term_puts("\n");
  } else {
    uint16_t byte = eeprom_read_field(static_cast<uint16_t>(address), MASK_BYTE);
    term_printf("data = 0x%x\n", static_cast<unsigned>(byte));
  }
  wait_any_key();
}

void eeprom_write_screen() {
  unsigned long address = 0;
  char outside[HEX_TYPED_SIZE];
  if (!address_ask(&address, outside)) return;
  if (outside[0]) {
    report_wait(OUTSIDE_EEPROM_MSG, outside);
    return;
  }
  uint16_t old = eeprom_read_field(static_cast<uint16_t>(address), MASK_BYTE);
  term_printf("Old data : 0x%x  ->  New data : 0x", static_cast<unsigned>(old));
  unsigned long value = 0;
  if (hex_answer_get(&value) != HEX_NUMBER) return;
  // Only the low byte is stored.
  eeprom_write_field(static_cast<uint16_t>(address), MASK_BYTE, static_cast<uint16_t>(value));
  eeprom_settle();
}

void eeprom_list_screen() {
  term_puts(BYTE_TABLE_HEADER);
  term_puts(BYTE_TABLE_RULE);
  for (uint16_t a = 0; a < LIST_BYTES; a++) {
    if (a == LIST_PAGE) {
      wait_any_key();
      term_puts("\n");
      term_puts(BYTE_TABLE_HEADER);
      term_puts("  ");
      term_puts(BYTE_TABLE_RULE);
    }
    uint16_t byte = eeprom_read_field(a, MASK_BYTE);
    if (a % LIST_ROW == 0) {
      term_puts("\n");
      term_printf("%3x|", static_cast<unsigned>(a));
    }
    term_printf(" %2x", static_cast<unsigned>(byte));
  }
  wait_any_key();
}
