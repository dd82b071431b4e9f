// EEPROM image files: the whole EEPROM (512 words) saved to a text file,
// loaded back from one, or verified against one. All three ask for the
// file name the same way and remember the last name used in "KQ5adj.usp".
#include "kq5adj/image.h"

#include <cstring>

#include "kq5adj/kq5adj.h"
#include "link/commands_kq5.h"
#include "platform/dos_file.h"

const char IMAGE_BAD_FILE_MSG[] = " FILE DATA ERROR !!";

namespace {

// The file name buffer holds at most 63 characters, the operator's answer
// at most 15 before its line feed.
constexpr std::size_t NAME_LEN = 63;
constexpr std::size_t ANSWER_LEN = 15;

const char NAME_MEMORY_FILE[] = "KQ5adj.usp";
const char OPEN_ERROR_MSG[] = " FILE OPEN ERROR !!\n";

const char TABLE_HEADER[] = "   |    0    1    2    3    4    5    6    7\n";
const char TABLE_RULE[] = "---+--------------------------------------------";

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The remembered file name.
struct file_name {
  char text[NAME_LEN + 1];
  bool too_long;  // the name was longer than the buffer; text holds its start
};

// First word of the name-memory file; empty when there is none.
void name_memory_read(file_name* name) {
  name->text[0] = '\0';
  name->too_long = false;
  FILE* fp = dos_open_read(NAME_MEMORY_FILE);
  if (!fp) return;
  int c = std::fgetc(fp);
  while (c != EOF && is_blank(c)) c = std::fgetc(fp);
  std::size_t n = 0;
  while (c != EOF && !is_blank(c)) {
    if (n < NAME_LEN)
      name->text[n++] = static_cast<char>(c);
    else
      name->too_long = true;
    c = std::fgetc(fp);
  }
  name->text[n] = '\0';
  std::fclose(fp);
}

// Rewrites the name-memory file with the name just used. A file that
// cannot be written leaves the old one; the transfer is complete by then.
void name_memory_write(const char* name) {
  dos_out out;
  if (!dos_create(&out, NAME_MEMORY_FILE)) return;
  std::fputs(name, out.fp);
  dos_commit(&out);
}

// A failure the operator must see before the menu clears the screen.
void report_and_wait(const char* message) {
  term_puts(message);
  term_puts("\n");
  term_puts("Hit return key !  ");
  line_skip();
}

// The file-name dialogue. Prints the prompt with the remembered name,
// reads the answer and leaves the chosen name in `name`. False when the
// operation is to end at once: escaped with q or Q, input ended, or the
// answer or name was refused (" FILE OPEN ERROR !!" printed then).
bool ask_file_name(const char* prompt, file_name* name) {
  name_memory_read(name);
  term_printf(prompt, name->text);

  char answer[ANSWER_LEN + 1];
  std::memset(answer, 0, sizeof answer);
  line_get(answer, sizeof answer);

  if (answer[0] == 'q' || answer[0] == 'Q') return false;

  const char* end = static_cast<const char*>(std::memchr(answer, '\n', sizeof answer));
  if (!end) {
    // No line feed in the buffer: either the answer is longer than the
    // answer line (refused, so that no file is opened under a cut-off
    // name) or the input ended before Return (nothing was confirmed).
    if (answer[ANSWER_LEN] != '\0') term_puts(OPEN_ERROR_MSG);
    return false;
  }

  // First word of the answer; Return alone or only blanks keep the
  // remembered name.
  const char* p = answer;
  while (p < end && is_blank(*p)) p++;
  if (p < end) {
    std::size_t n = 0;
    while (p < end && !is_blank(*p)) name->text[n++] = *p++;
    name->text[n] = '\0';
    name->too_long = false;
  }

  if (name->too_long || name->text[0] == '\0') {
    term_puts(OPEN_ERROR_MSG);
    return false;
  }
  return true;
}

// Opens the chosen image for reading and reads all of it. False when the
// operation is to end: the file could not be opened (reported here) or does
// not hold 512 usable words (reported here, after which nothing may be sent).
bool read_image_file(const file_name* name, uint16_t words[IMAGE_WORDS]) {
  FILE* fp = dos_open_read(name->text);
  if (!fp) {
    term_puts(OPEN_ERROR_MSG);
    return false;
  }
  bool ok = image_read_words(fp, words);
  std::fclose(fp);
  if (!ok) {
    report_and_wait(IMAGE_BAD_FILE_MSG);
    return false;
  }
  return true;
}

// The save under way, so that a program ending in the middle of it (the
// operator's Ctrl-C, a closed terminal, the end of input at a link prompt)
// drops the unfinished temporary file; the older image stays untouched.
dos_out* save_in_progress = nullptr;

void abandon_save_at_end() {
  if (save_in_progress) dos_abandon(save_in_progress);
  save_in_progress = nullptr;
}

void table_row_start(uint16_t address) {
  term_putc('\n');
  term_printf("%3x| ", static_cast<unsigned>(address));
}

}  // namespace

bool image_read_words(FILE* fp, uint16_t words[IMAGE_WORDS]) {
  int count = 0;
  int c = std::fgetc(fp);
  while (count < IMAGE_WORDS) {
    // A DOS end-of-file mark (Ctrl-Z) ends the text like the end of file.
    while (c != EOF && c != 0x1A && is_blank(c)) c = std::fgetc(fp);
    if (c == EOF || c == 0x1A) return false;
    unsigned long value = 0;
    while (c != EOF && c != 0x1A && !is_blank(c)) {
      int d = hex_digit(c);
      if (d < 0) return false;
      value = value * 16 + static_cast<unsigned long>(d);
      if (value > 0xFFFF) return false;
      c = std::fgetc(fp);
    }
    words[count++] = static_cast<uint16_t>(value);
  }
  return true;
}

void image_save() {
  file_name name;
  if (!ask_file_name("EEPROM -> FILE NAME (q or Q escape) [%s] : ", &name)) return;

  // The new image goes to a temporary file that replaces an older image of
  // the same name only once it is complete, so an interrupted save never
  // destroys it.
  dos_out out;
  if (!dos_create(&out, name.text)) {
    term_puts(OPEN_ERROR_MSG);
    return;
  }

  static bool end_hook_set = false;
  if (!end_hook_set) {
    term_at_end(abandon_save_at_end);
    end_hook_set = true;
  }
  save_in_progress = &out;

  term_puts(TABLE_HEADER);
  term_puts(TABLE_RULE);
  for (uint16_t a = 0; a < IMAGE_WORDS; a++) {
    uint16_t word = ee_read_word(a);
    if (a % 8 == 0) {
      table_row_start(a);
      std::fputs("\r\n", out.fp);
    }
    term_printf(" %4x", static_cast<unsigned>(word));
    std::fprintf(out.fp, " %4x", static_cast<unsigned>(word));
  }

  save_in_progress = nullptr;
  if (!dos_commit(&out)) {
    // Disk full or a write error: the older file is still there as it was.
    report_and_wait(" FILE WRITE ERROR !!");
    return;
  }
  name_memory_write(name.text);
}

void image_load() {
  file_name name;
  if (!ask_file_name("FILE -> EEPROM FILE NAME  (q or Q escape)[%s] : ", &name)) return;

  // The whole file is read and checked before the first word is sent, so a
  // short or damaged file never leaves a half-written EEPROM.
  uint16_t words[IMAGE_WORDS];
  if (!read_image_file(&name, words)) return;

  term_puts(TABLE_HEADER);
  term_puts(TABLE_RULE);
  for (uint16_t a = 0; a < IMAGE_WORDS; a++) {
    ee_write_word(a, words[a]);
    if (a % 8 == 0) table_row_start(a);
    term_printf(" %4x", static_cast<unsigned>(words[a]));
  }
  name_memory_write(name.text);
}

void image_verify() {
  file_name name;
  if (!ask_file_name("FILE vs EEPROM VERIFY  FILE NAME  (q or Q escape) [%s] : ", &name)) return;

  uint16_t words[IMAGE_WORDS];
  if (!read_image_file(&name, words)) return;

  term_puts(" NOW CHECKING !!\n");
  for (uint16_t a = 0; a < IMAGE_WORDS; a++) {
    term_putc('\r');
    term_printf("%2x", static_cast<unsigned>(a));
    uint16_t word = ee_read_word(a);
    if (word != words[a]) {
      term_putc('\r');
      term_printf("AD: %3x  FILE: %4x    EEPROM: %4x\n", static_cast<unsigned>(a),
                  static_cast<unsigned>(words[a]), static_cast<unsigned>(word));
    }
  }
  term_putc('\r');
  wait_any_key();
  name_memory_write(name.text);
}
