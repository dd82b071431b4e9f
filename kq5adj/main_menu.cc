// kq5adj's frame: the start-up files and the main menu loop.
#include <cstdio>

#include "kq5adj.h"
#include "kq5adj/data_files.h"
#include "platform/dos_file.h"

// The start cursor 1 counts from 0 and so marks item 2. The labels must stay in the order of
// main_menu_procedures, because the cursor picks the procedure by position.
menu_rec main_menu_rec = {
    1,
    10,
    "<< KQ5 ADJUST PROGRAM   MAIN MENU  >>     ( e:exit )      <Ver9.2>",
    {
        " 1) Load data from FILE  ",
        " 2) Adjust H.OSC freerun ",
        " 3) Adjust  VSR  setting ",
        " 4) Adjust OTHER setting ",
        " 5) Adjust Factory preset",
        " 6) Clear User preset    ",
        " 7) Save data to FILE    ",
        " 8) Special ADJUST       ",
        " 9) Information Service  ",
        "10) Show Version & Error ",
    },
    {},
    {},
};

int16_t menu_carried_cursor[6];

namespace {

const char MENU_POSITIONS_FILE[] = "menuptr.usp";

// The procedure behind each main menu item, in item order.
void (*const main_menu_procedures[10])() = {
    image_load,   hosc_freerun_menu, vsr_menu,           other_menu,   preset_adjust,
    preset_erase, image_save,        special_adjust_menu, info_service, version_error_screen,
};

// A remembered cursor outside its menu falls back to the menu's start value.
void take_cursor(menu_rec* menu, int value, int16_t start) {
  // The range is checked on the int before it is narrowed, so 65537 is refused and does not wrap
  // to 1. With 10 items, 9 is kept and 10 falls back.
  menu->cursor = (value >= 0 && value < menu->count) ? static_cast<int16_t>(value) : start;
}

}  // namespace

// Returns how many leading numbers were read; entries from that index on are left unset. A word
// ends the reading: "2 x 3" gives 1.
int menu_positions_parse(FILE* fp, int values[MENU_POSITIONS]) {
  int got = 0;
  while (got < MENU_POSITIONS && std::fscanf(fp, "%d", &values[got]) == 1) got++;
  return got;
}

void menu_positions_load() {
  FILE* fp = dos_open_read(MENU_POSITIONS_FILE);
  if (!fp) return;
  int v[MENU_POSITIONS];
  int got = menu_positions_parse(fp, v);
  std::fclose(fp);
  // Stops at got, as the rest of v is uninitialised. Menus whose lines are missing keep their
  // present cursor.
  for (int line = 0; line < got; line++) {
    switch (line) {
      case 0: take_cursor(&main_menu_rec, v[line], 1); break;
      case 1: take_cursor(&other_menu_rec, v[line], 0); break;
      case 2: take_cursor(&vsr_menu_rec, v[line], 0); break;
      case 4: take_cursor(&intp_menu_rec, v[line], 0); break;
      case 3: menu_carried_cursor[0] = static_cast<int16_t>(v[line]); break;
      // Indexes 5 to 9 land in slots 1 to 5; index 4 has its own case above.
      default: menu_carried_cursor[line - 4] = static_cast<int16_t>(v[line]); break;
    }
  }
}

void menu_positions_save() {
  dos_out out;
  if (!dos_create(&out, MENU_POSITIONS_FILE)) return;
  // The order must mirror the switch in menu_positions_load, or menus would swap cursors at the
  // next start.
  const int values[10] = {
      main_menu_rec.cursor,   other_menu_rec.cursor,  vsr_menu_rec.cursor,    menu_carried_cursor[0],
      intp_menu_rec.cursor,   menu_carried_cursor[1], menu_carried_cursor[2], menu_carried_cursor[3],
      menu_carried_cursor[4], menu_carried_cursor[5],
  };
  for (int v : values) std::fprintf(out.fp, "%d\r\n", v);
  dos_commit(&out);
}

void intp_timings_load() {
  // The operator reads the report before the menu is drawn over it.
  if (!intp_timings_read(KQ5_TIMING_FIELDS)) report_wait("make [VSRINTP.DAT] !!!");
}

void main_menu() {
  menu_positions_load();
  intp_timings_load();
  // The positions are handed over as a callback for the menu loop to save them. The 10 must match
  // the procedure table.
  main_menu_run(&main_menu_rec, main_menu_procedures, 10, menu_positions_save);
}
