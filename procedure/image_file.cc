// EEPROM image files: the file-name dialogue with the remembered name, the
// whole file read and checked before anything is sent, the save that
// replaces an older image only once complete, and the transfer tables.
#include "procedure/image_file.h"

#include <cstring>

#include "console/console.h"
#include "link/link.h"
#include "platform/dos_file.h"
#include "procedure/fields.h"
#include "procedure/report.h"

const char IMAGE_BAD_FILE_MSG[] = " FILE DATA ERROR !!";

namespace {

// The operator's answer holds at most 15 characters before its line feed.
constexpr std::size_t ANSWER_LEN = 15;

const char OPEN_ERROR_MSG[] = " FILE OPEN ERROR !!";

// A file that cannot be opened; when the name stands for several files
// that differ only in letter case, the operator is told which name to
// make unique, as the program cannot choose among them.
void report_open_error(const char* name, bool ambiguous) {
  if (ambiguous)
    report_wait("%s\n %s : more than one file of this name, in different letter case !!", OPEN_ERROR_MSG, name);
  else
    report_wait("%s", OPEN_ERROR_MSG);
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// First word of the name-memory file; empty when there is none.
void name_memory_read(const char* memory_file, image_file_name* name) {
  name->text[0] = '\0';
  name->too_long = false;
  FILE* fp = dos_open_read(memory_file);
  if (!fp) return;
  image_name_memory_parse(fp, name);
  std::fclose(fp);
}

// Rewrites the name-memory file with the name just used. A file that
// cannot be written leaves the old one; the transfer is complete by then.
void name_memory_write(const char* memory_file, const char* name) {
  dos_out out;
  if (!dos_create(&out, memory_file)) return;
  std::fputs(name, out.fp);
  dos_commit(&out);
}

// The file-name dialogue. Prints the prompt with the remembered name,
// reads the answer and leaves the chosen name in `name`. False when the
// operation is to end at once: escaped with q or Q, input ended, or the
// answer or name was refused (" FILE OPEN ERROR !!" printed then).
bool ask_file_name(const image_format& format, const char* prompt, image_file_name* name) {
  name_memory_read(format.name_memory_file, name);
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
    if (answer[ANSWER_LEN] != '\0') report_wait("%s", OPEN_ERROR_MSG);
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
    report_wait("%s", OPEN_ERROR_MSG);
    return false;
  }
  return true;
}

// Opens the chosen image for reading and reads all of it. False when the
// operation is to end: the file could not be opened (reported here) or does
// not hold the values of an image (reported here, after which nothing may be sent).
bool read_image_file(const image_format& format, const image_file_name* name, uint16_t* values) {
  dos_lookup found;
  FILE* fp = dos_open_read(name->text, &found);
  if (!fp) {
    report_open_error(name->text, found == DOS_AMBIGUOUS);
    return false;
  }
  bool ok = image_read_values(fp, values, format.count);
  std::fclose(fp);
  if (!ok) {
    report_wait("%s", IMAGE_BAD_FILE_MSG);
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

void table_start(const image_format& format) {
  term_puts(format.table_header);
  term_puts(format.table_rule);
}

void table_row_start(const image_format& format, uint16_t address) {
  term_putc('\n');
  term_printf(format.row_label, static_cast<unsigned>(address));
}

void table_value(const image_format& format, uint16_t value) {
  term_printf(format.value_format, static_cast<unsigned>(value));
}

// With verify after write every value was read back as it was written;
// but a write whose address byte was damaged in a way the checksum cannot
// see has landed on another cell, maybe one written before. So the whole
// image is read once more, every cell that does not hold the file's value
// is written again, and so on until a pass finds nothing to mend. A cell
// that reads wrong is read a second time before it is written: the read
// itself may have gone astray the same way.
void mend_image(const image_format& format, const uint16_t* values) {
  bool mended;
  do {
    mended = false;
    for (uint16_t a = 0; a < format.count; a++) {
      uint16_t want = static_cast<uint16_t>(values[a] & format.stored_bits);
      if (format.read(a) == want || format.read(a) == want) continue;
      format.write(a, values[a]);
      mended = true;
    }
  } while (mended);
}

}  // namespace

void image_name_memory_parse(FILE* fp, image_file_name* name) {
  name->too_long = field_read(fp, name->text, sizeof name->text) > IMAGE_NAME_LEN;
}

bool image_read_values(FILE* fp, uint16_t* values, int count) {
  if (count > IMAGE_MAX_VALUES) return false;
  for (int i = 0; i < count; i++)
    if (!field_scan_hex16(fp, &values[i])) return false;
  return true;
}

void image_file_save(const image_format& format) {
  image_file_name name;
  if (!ask_file_name(format, "EEPROM -> FILE NAME (q or Q escape) [%s] : ", &name)) return;

  // The new image goes to a temporary file that replaces an older image of
  // the same name only once it is complete, so an interrupted save never
  // destroys it.
  dos_out out;
  if (!dos_create(&out, name.text)) {
    report_open_error(name.text, out.ambiguous);
    return;
  }

  static bool end_hook_set = false;
  if (!end_hook_set) {
    term_at_end(abandon_save_at_end);
    end_hook_set = true;
  }
  save_in_progress = &out;

  table_start(format);
  for (uint16_t a = 0; a < format.count; a++) {
    uint16_t value = format.read(a);
    if (a % format.per_row == 0) {
      table_row_start(format, a);
      std::fputs("\r\n", out.fp);
    }
    table_value(format, value);
    std::fprintf(out.fp, format.value_format, static_cast<unsigned>(value));
  }

  save_in_progress = nullptr;
  if (!dos_commit(&out)) {
    // Disk full or a write error: the older file is still there as it was.
    // On a line of its own, below the table's last row.
    report_wait("\n FILE WRITE ERROR !!");
    return;
  }
  name_memory_write(format.name_memory_file, name.text);
}

void image_file_load(const image_format& format) {
  image_file_name name;
  if (!ask_file_name(format, "FILE -> EEPROM FILE NAME  (q or Q escape)[%s] : ", &name)) return;

  // The whole file is read and checked before the first word is sent, so a
  // short or damaged file never leaves a half-written EEPROM.
  uint16_t values[IMAGE_MAX_VALUES];
  if (!read_image_file(format, &name, values)) return;

  table_start(format);
  for (uint16_t a = 0; a < format.count; a++) {
    format.write(a, values[a]);
    if (a % format.per_row == 0) table_row_start(format, a);
    table_value(format, values[a]);
  }
  if (link_verifying()) mend_image(format, values);
  name_memory_write(format.name_memory_file, name.text);
}

void image_file_verify(const image_format& format) {
  image_file_name name;
  if (!ask_file_name(format, "FILE vs EEPROM VERIFY  FILE NAME  (q or Q escape) [%s] : ", &name)) return;

  uint16_t values[IMAGE_MAX_VALUES];
  if (!read_image_file(format, &name, values)) return;

  term_puts(" NOW CHECKING !!\n");
  for (uint16_t a = 0; a < format.count; a++) {
    term_putc('\r');
    term_printf("%2x", static_cast<unsigned>(a));
    uint16_t value = format.read(a);
    if (value != values[a]) {
      term_putc('\r');
      term_printf("AD: %3x  FILE: %4x    EEPROM: %4x\n", static_cast<unsigned>(a),
                  static_cast<unsigned>(values[a]), static_cast<unsigned>(value));
    }
  }
  term_putc('\r');
  wait_any_key();
  name_memory_write(format.name_memory_file, name.text);
}
