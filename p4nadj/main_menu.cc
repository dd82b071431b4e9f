// p4nadj's frame: the start-up files, the adapter notice and the two main
// menus (production and service).
#include <cstdio>

#include "p4nadj.h"
#include "platform/dos_file.h"
#include "procedure/fields.h"

menu_set_kind menu_set = MENU_SET_PRODUCTION;

menu_rec production_menu_rec = {
    1,
    10,
    "<< P4N Series ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.5>",
    {
        " 1) Load data from FILE  ",
        " 2) Adjust  VSR  setting ",
        " 3) Adjust DISTORTION    ",
        " 4) Adjust Factory preset",
        " 5) Clear User preset    ",
        " 6) Save data to FILE    ",
        " 7) Special ADJUST       ",
        " 8) Information Service !",
        " 9) Show Version & Error ",
        "",
    },
    {},
    {},
};

menu_rec service_menu_rec = {
    8,
    16,
    "<< P4N Series ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.5>",
    {
        " 1) Load data from FILE     ",
        " 2) Adjust  VSR  setting    ",
        " 3) Adjust DISTORTION       ",
        " 4) Adjust Factory preset   ",
        " 5) Clear User preset       ",
        " 6) Save data to FILE       ",
        " 7) Change EEPROM data      ",
        " 8) Special ADJUST          ",
        " 9) Information Service !!  ",
        "10) Show Version & Error    ",
        "11) Show input fH fV        ",
        "12) Read  EEPROM data\t\t ",
        "13) Write EEPROM data\t\t ",
        "14) Show all EEPROM data    ",
        "15) Verify EEPROM vs FILE   ",
        "16) Special Service         ",
    },
    {},
    {},
};

int16_t menu_spare_value[2];

namespace {

const char MENU_POSITIONS_FILE[] = "menuptr.usp";

// Does nothing: the menu is drawn again.
void no_procedure() {}

// The procedure behind each item, in item order.
void (*const production_procedures[10])() = {
    image_load,          vsr_menu,     no_procedure,         preset_adjust, preset_erase,
    image_save,          special_adjust_menu, info_service, version_error_screen, no_procedure,
};

void (*const service_procedures[16])() = {
    image_load,         vsr_menu,           not_working_screen,  preset_adjust,
    preset_erase,       image_save,         not_working_screen,  special_adjust_menu,
    info_service,       version_error_screen, input_freq_screen, eeprom_read_screen,
    eeprom_write_screen, eeprom_list_screen, image_verify,        special_service_menu,
};

// A remembered cursor outside its menu falls back to the menu's start value.
void take_cursor(menu_rec* menu, int16_t value, int16_t start) {
  menu->cursor = (value >= 0 && value < menu->count) ? value : start;
}

// The next value of the file: a word read as "%d" into a 16-bit value, so
// a larger number is taken as its low 16 bits and characters stuck to the
// number are dropped with the rest of the word. False when the word does
// not start with a number.
bool next_value(FILE* fp, int16_t* value) {
  if (!field_scan_dec16_wrapped(fp, value)) return false;
  field_skip_word(fp);
  return true;
}

}  // namespace

int menu_positions_parse(FILE* fp, int16_t values[MENU_POSITIONS]) {
  int got = 0;
  while (got < MENU_POSITIONS && next_value(fp, &values[got])) got++;
  return got;
}

void menu_positions_load() {
  FILE* fp = dos_open_read(MENU_POSITIONS_FILE);
  if (!fp) return;
  // The values in file order; reading stops at the first that cannot be
  // read, which leaves that cursor and the ones after it as they were.
  int16_t v[MENU_POSITIONS];
  int got = menu_positions_parse(fp, v);
  std::fclose(fp);
  if (got > 0) take_cursor(&service_menu_rec, v[0], 8);
  if (got > 1) menu_spare_value[0] = v[1];
  if (got > 2) take_cursor(&vsr_menu_rec, v[2], 0);
  if (got > 3) take_cursor(&intp_menu_rec, v[3], 0);
  if (got > 4) menu_spare_value[1] = v[4];
}

void menu_positions_save() {
  dos_out out;
  if (!dos_create(&out, MENU_POSITIONS_FILE)) return;
  const int values[5] = {service_menu_rec.cursor, menu_spare_value[0], vsr_menu_rec.cursor, intp_menu_rec.cursor,
                         menu_spare_value[1]};
  for (int v : values) std::fprintf(out.fp, "%d\r\n", v);
  dos_commit(&out);
}

void intp_timings_load() {
  // A missing file, and one that is not four records of two decimal
  // numbers and a hexadecimal field (kq5adj's two-field file, say), leave
  // every timing 0.0: the operator is told before the menu is drawn, as
  // the VSR screens would otherwise fail with a misleading sync warning.
  if (!intp_timings_read(P4N_TIMING_FIELDS)) {
    report_wait("make [VSRINTP.DAT] !!!");
    return;
  }
  term_puts("THE POWER AND CONNETOR OF SET AND COMMUNICATION ADAPTER MUST BE READY !");
  // The menu is drawn only once the monitor has answered these reads.
  for (int16_t t = 0; t < 4; t++) intp_read(t, INTP_H_OUTB, MASK_BYTE);
}

void not_working_screen() {
  scr_clear();
  term_puts(" This Function does not work .\n");
  term_puts("    Hit return key . ");
  line_skip();
}

void main_menu() {
  menu_positions_load();
  intp_timings_load();
  if (menu_set == MENU_SET_SERVICE)
    main_menu_run(&service_menu_rec, service_procedures, 16, menu_positions_save);
  else
    main_menu_run(&production_menu_rec, production_procedures, 10, menu_positions_save);
}
