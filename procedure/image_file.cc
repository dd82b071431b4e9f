// EEPROM image files: the file-name dialogue with the remembered name, the
// whole file read and checked before anything is sent, the save that
// replaces an older image only once complete, and the transfer tables.
#include "procedure/image_file.h"

#include <cerrno>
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
  shown_name shown;
  if (ambiguous)
    report_wait("%s\n %s : more than one file of this name, in different letter case !!", OPEN_ERROR_MSG,
                name_shown(name, &shown));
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
  shown_name shown;
  term_printf(prompt, name_shown(name->text, &shown));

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

// Reads the chosen image whole. False when the operation is to end: the
// file could not be opened or does not hold the values of an image
// (reported here, after which nothing may be sent).
bool read_image_file(const image_format& format, const image_file_name* name, uint16_t* values) {
  switch (image_file_read_values(format, name->text, values)) {
    case IMAGE_FILE_OK: return true;
    case IMAGE_FILE_DATA_ERROR: report_wait("%s", IMAGE_BAD_FILE_MSG); return false;
    case IMAGE_FILE_AMBIGUOUS: report_open_error(name->text, true); return false;
    default: report_open_error(name->text, false); return false;
  }
}

// The save under way, so that a program ending in the middle of it (the
// operator's Ctrl-C, a closed terminal, the end of input at a link prompt)
// drops the unfinished temporary file; the older image stays untouched.
dos_out* save_in_progress = nullptr;

void abandon_save_at_end() {
  if (save_in_progress) dos_abandon(save_in_progress);
  save_in_progress = nullptr;
}

// The transfer table on the screen, growing value by value.
void table_step(const image_format& format, uint16_t address, uint16_t value) {
  if (address == 0) {
    term_puts(format.table_header);
    term_puts(format.table_rule);
  }
  if (address % format.per_row == 0) {
    term_putc('\n');
    term_printf(format.row_label, static_cast<unsigned>(address));
  }
  term_printf(format.value_format, static_cast<unsigned>(value));
}

void verify_at(uint16_t address) {
  term_putc('\r');
  term_printf("%2x", static_cast<unsigned>(address));
}

void verify_difference(uint16_t address, uint16_t file, uint16_t eeprom) {
  term_putc('\r');
  term_printf(IMAGE_DIFFERENCE_FORMAT, static_cast<unsigned>(address), static_cast<unsigned>(file),
              static_cast<unsigned>(eeprom));
}

// The load under way: how many of the image's cells have been written, so
// that a program ending in the middle of it (a signal, the end of input at
// a link prompt) says so once the terminal is restored.
const image_format* load_in_progress = nullptr;
int load_cells_written = 0;
bool load_settling = false;

void note_load_at_end() {
  if (!load_in_progress) return;
  char line[128];
  std::snprintf(line, sizeof line, "FILE -> EEPROM cut short: %d of the image's %d cells written%s",
                load_cells_written, load_in_progress->count,
                load_settling ? ", the check of the whole EEPROM not finished" : "");
  term_end_note(line);
  load_in_progress = nullptr;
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

const char IMAGE_DIFFERENCE_FORMAT[] = "AD: %3x  FILE: %4x    EEPROM: %4x\n";

image_file_result image_file_read_values(const image_format& format, const char* name, uint16_t* values) {
  errno = 0;
  dos_lookup found;
  FILE* fp = dos_open_read(name, &found);
  if (!fp) return found == DOS_AMBIGUOUS ? IMAGE_FILE_AMBIGUOUS : IMAGE_FILE_OPEN_ERROR;
  bool ok = image_read_values(fp, values, format.count);
  std::fclose(fp);
  return ok ? IMAGE_FILE_OK : IMAGE_FILE_DATA_ERROR;
}

void image_eeprom_read(const image_format& format, uint16_t* values, image_step step) {
  for (uint16_t a = 0; a < format.count; a++) {
    values[a] = format.read(a);
    if (step) step(format, a, values[a]);
  }
}

void image_eeprom_write(const image_format& format, const uint16_t* values, image_step step) {
  static bool end_hook_set = false;
  if (!end_hook_set) {
    term_at_end(note_load_at_end);
    end_hook_set = true;
  }
  load_in_progress = &format;
  load_cells_written = 0;
  load_settling = false;
  for (uint16_t a = 0; a < format.count; a++) {
    format.write(a, values[a]);
    load_cells_written = a + 1;
    if (step) step(format, a, values[a]);
  }
  // With --verify the whole EEPROM is read again and every cell mended
  // that does not hold what the file or its earlier contents say.
  load_settling = true;
  eeprom_settle();
  load_in_progress = nullptr;
}

void image_values_print(FILE* fp, const image_format& format, const uint16_t* values) {
  for (int a = 0; a < format.count; a++) {
    if (a % format.per_row == 0) std::fputs("\r\n", fp);
    std::fprintf(fp, format.value_format, static_cast<unsigned>(values[a]));
  }
}

image_file_result image_file_write(const char* name, void (*fill)(FILE* fp, void* context), void* context) {
  // The new contents go to a temporary file that replaces an older file of
  // the same name only once it is complete, so an interrupted save never
  // destroys it.
  dos_out out;
  errno = 0;
  if (!dos_create(&out, name)) return out.ambiguous ? IMAGE_FILE_AMBIGUOUS : IMAGE_FILE_OPEN_ERROR;

  static bool end_hook_set = false;
  if (!end_hook_set) {
    term_at_end(abandon_save_at_end);
    end_hook_set = true;
  }
  save_in_progress = &out;
  fill(out.fp, context);
  save_in_progress = nullptr;
  // Disk full or a write error: the older file is still there as it was,
  // unless it had to be written in place, when it is left empty.
  bool in_place = out.in_place_fd >= 0;
  if (dos_commit(&out)) return IMAGE_FILE_OK;
  return in_place ? IMAGE_FILE_WRITE_ERROR_IN_PLACE : IMAGE_FILE_WRITE_ERROR;
}

namespace {

struct image_store {
  const image_format* format;
  image_step step;
};

void image_store_fill(FILE* fp, void* context) {
  const image_store& store = *static_cast<const image_store*>(context);
  uint16_t values[IMAGE_MAX_VALUES];
  image_eeprom_read(*store.format, values, store.step);
  image_values_print(fp, *store.format, values);
}

}  // namespace

image_file_result image_file_store(const image_format& format, const char* name, image_step step) {
  image_store store{&format, step};
  return image_file_write(name, image_store_fill, &store);
}

int image_eeprom_compare(const image_format& format, const uint16_t* values, void (*at)(uint16_t address),
                         void (*difference)(uint16_t address, uint16_t file, uint16_t eeprom)) {
  int differences = 0;
  for (uint16_t a = 0; a < format.count; a++) {
    if (at) at(a);
    uint16_t value = format.read(a);
    if (value == values[a]) continue;
    differences++;
    difference(a, values[a], value);
  }
  return differences;
}

void image_table_print(FILE* fp, const image_format& format, const uint16_t* values, int count) {
  std::fputs(format.table_header, fp);
  std::fputs(format.table_rule, fp);
  for (int a = 0; a < count; a++) {
    if (a % format.per_row == 0) {
      std::fputc('\n', fp);
      std::fprintf(fp, format.row_label, static_cast<unsigned>(a));
    }
    std::fprintf(fp, format.value_format, static_cast<unsigned>(values[a]));
  }
  std::fputc('\n', fp);
}

void image_file_save(const image_format& format) {
  image_file_name name;
  if (!ask_file_name(format, "EEPROM -> FILE NAME (q or Q escape) [%s] : ", &name)) return;
  shown_name shown;
  switch (image_file_store(format, name.text, table_step)) {
    case IMAGE_FILE_OK: break;
    case IMAGE_FILE_OPEN_ERROR: report_open_error(name.text, false); return;
    case IMAGE_FILE_AMBIGUOUS: report_open_error(name.text, true); return;
    // On a line of its own, below the table's last row, with what became
    // of the file.
    case IMAGE_FILE_WRITE_ERROR_IN_PLACE:
      report_wait("\n FILE WRITE ERROR !!\n %s : written over in place and left empty, it holds no image !!",
                  name_shown(name.text, &shown));
      return;
    default:
      report_wait("\n FILE WRITE ERROR !!\n %s : not written, an older file of this name is as it was !!",
                  name_shown(name.text, &shown));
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
  image_eeprom_write(format, values, table_step);
  name_memory_write(format.name_memory_file, name.text);
}

void image_file_verify(const image_format& format) {
  image_file_name name;
  if (!ask_file_name(format, "FILE vs EEPROM VERIFY  FILE NAME  (q or Q escape) [%s] : ", &name)) return;

  uint16_t values[IMAGE_MAX_VALUES];
  if (!read_image_file(format, &name, values)) return;

  term_puts(" NOW CHECKING !!\n");
  image_eeprom_compare(format, values, verify_at, verify_difference);
  term_putc('\r');
  wait_any_key();
  name_memory_write(format.name_memory_file, name.text);
}
