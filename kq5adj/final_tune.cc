// Final tune: the whole EEPROM is rewritten in one pass, keeping the
// monitor's own bits where the mask has a 1 and taking the typical image's
// bits where it has a 0; then the user presets are cancelled on request
// and the flag words of the setting the operator chooses are written.
#include "procedure/fields.h"
#include "image.h"
#include "kq5_map.h"
#include "kq5adj.h"
#include "kq5adj/data_files.h"
#include "platform/dos_file.h"

namespace {

void wait_line() { line_skip(); }

// finaltune, opened and read. False when the file is missing or holds no
// complete record.
bool tune_files_read(tune_files* files) {
  FILE* fp = dos_open_read("finaltune");
  if (!fp) return false;
  bool any = tune_files_parse(fp, files);
  std::fclose(fp);
  return any;
}

// Reads a mask or typical image; prints the step's message and waits for
// Return when the file is missing or does not hold 512 words.
bool tune_image_read(const char* name, const char* tag, uint16_t words[IMAGE_WORDS]) {
  FILE* fp = dos_open_read(name);
  if (!fp) {
    report_wait("%s File open error", tag);
    return false;
  }
  bool ok = image_read_words(fp, words);
  std::fclose(fp);
  if (!ok) {
    report_wait("%s File format error !!", tag);
    return false;
  }
  return true;
}

// The flag file, opened and read.
flag_read_result flags_read(const char* name, flag_setting flags[TUNE_MAX_FLAGS], int* count) {
  *count = 0;
  FILE* fp = dos_open_read(name);
  if (!fp) return FLAGS_MISSING;
  flag_read_result result = flags_parse(fp, flags, count);
  std::fclose(fp);
  return result;
}

}  // namespace

bool tune_files_parse(FILE* fp, tune_files* files) {
  bool any = false;
  for (;;) {
    char label[16];  // not used; a longer one is read whole all the same
    tune_files f;
    if (field_read(fp, label, sizeof label) == 0) break;
    if (field_read_name(fp, f.mask, sizeof f.mask) == 0) break;
    if (field_read_name(fp, f.typical, sizeof f.typical) == 0) break;
    if (field_read_name(fp, f.flag, sizeof f.flag) == 0) break;
    *files = f;
    any = true;
  }
  return any;
}

flag_read_result flags_parse(FILE* fp, flag_setting flags[TUNE_MAX_FLAGS], int* count) {
  *count = 0;
  for (;;) {
    flag_setting f;
    if (field_read(fp, f.name, sizeof f.name) == 0) break;
    if (field_at_end(fp)) break;
    if (!field_scan_hex16(fp, &f.word_a)) return FLAGS_FORMAT_ERROR;
    if (field_at_end(fp)) break;
    if (!field_scan_hex16(fp, &f.word_b)) return FLAGS_FORMAT_ERROR;
    if (*count < TUNE_MAX_FLAGS) flags[(*count)++] = f;
  }
  return FLAGS_OK;
}

void final_tune() {
  static uint16_t eeprom[IMAGE_WORDS];
  static uint16_t mask[IMAGE_WORDS];
  static uint16_t typical[IMAGE_WORDS];

  scr_clear();
  term_puts("tuning start !\n"
            "\n"
            " < loading EEPROM data >\n"
            "    wait a moment ...  ");
  for (int a = 0; a < IMAGE_WORDS; a++) eeprom[a] = ee_read_word(static_cast<uint16_t>(a));
  term_puts("  end\n\n");

  tune_files files;
  if (!tune_files_read(&files)) {
    term_puts("NO <FINALTUNE> file!!\n");
    wait_line();
    return;
  }
  // Every file is read and checked before the first EEPROM word is
  // written, so a bad file leaves the monitor as it was.
  if (!tune_image_read(files.mask, "<FINALTUNE MASK>", mask)) return;
  if (!tune_image_read(files.typical, "<FINALTUNE TYPICAL>", typical)) return;
  flag_setting flags[TUNE_MAX_FLAGS];
  int flag_count = 0;
  flag_read_result flag_result = flags_read(files.flag, flags, &flag_count);
  if (flag_result == FLAGS_FORMAT_ERROR) {
    report_wait("< FLAG > File format error !!");
    return;
  }

  term_puts(" < tuning EEPROM data >\n"
            "    wait a moment ...  ");
  for (int a = 0; a < IMAGE_WORDS; a++)
    eeprom[a] = static_cast<uint16_t>((eeprom[a] & mask[a]) | (typical[a] & static_cast<uint16_t>(~mask[a])));
  term_puts("  end\n\n");

  term_puts(" < saving data to EEPROM >\n"
            "    wait a moment ...  ");
  for (int a = 0; a < IMAGE_WORDS; a++) ee_write_word(static_cast<uint16_t>(a), eeprom[a]);
  term_puts("  end\n\n");

  term_puts("   CANCEL USER PRESET DATA (y/n)? -> ");
  int c = answer_char();
  if (c == 'y' || c == 'Y') {
    term_puts("\n         wait a moment ... ");
    for (uint16_t i = 0; i < EE_USER_PRESET_WORDS; i++)
      ee_write_word(static_cast<uint16_t>(EE_USER_PRESET_FIRST + i), 0xFFFF);
    ee_write_word(EE_PRESET_MARK_A, 0x8765);
    ee_write_word(EE_PRESET_MARK_B, 0x4321);
  }
  eeprom_settle();
  term_puts("  end\n\n");

  term_puts(" < SET FLAG > \n");
  if (flag_result == FLAGS_MISSING || flag_count == 0) {
    // A flag file without a setting is as good as none.
    report_wait("< FLAG > File open error");
    return;
  }
  int chosen = 1;
  if (flag_count > 1) {
    shown_name shown;
    for (int k = 0; k < flag_count; k++) term_printf(" %d : %s\n", k + 1, name_shown(flags[k].name, &shown));
    // Asked again until the digit of a listed flag is typed.
    for (;;) {
      term_puts("Select FLAG ->\x81\x40");
      int d = answer_char();
      if (d >= '1' && d < '1' + flag_count) {
        chosen = d - '0';
        break;
      }
    }
  }
  term_puts("   wait a moment ...  ");
  ee_write_word(EE_FLAG_A, flags[chosen - 1].word_a);
  ee_write_word(EE_FLAG_B, flags[chosen - 1].word_b);
  eeprom_settle();
  term_puts("  end\n"
            "\n\n"
            "tune end .\n"
            "\n\n"
            "Hit retuen key !  ");
  wait_line();
}
