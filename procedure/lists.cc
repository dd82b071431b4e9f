// The value-list editing loop and the point-menu loop.
#include "procedure/lists.h"

#include "link/link.h"
#include "procedure/report.h"

int16_t limit_hi_flag;
int16_t limit_lo_flag;

uint16_t limited_step(uint16_t value, int16_t key, uint16_t lower, uint16_t upper) {
  int up = 0;
  int down = 0;
  if (key == KEY_UP || key == KEY_RIGHT) up = 1;
  if (key == 'I' || key == 'i') up = 16;
  if (key == KEY_DOWN || key == KEY_LEFT) down = 1;
  if (key == 'D' || key == 'd') down = 16;
  if (up > 0 && !limit_hi_flag) return value > upper - up ? upper : static_cast<uint16_t>(value + up);
  if (down > 0 && !limit_lo_flag) return value < lower + down ? lower : static_cast<uint16_t>(value - down);
  return value;
}

int16_t byte_step(int16_t value, int16_t key) {
  int v = value;
  if (key == KEY_UP || key == KEY_RIGHT) {
    if (!limit_hi_flag) v += 1;
  } else if (key == 'I' || key == 'i') {
    if (!limit_hi_flag) v += 16;
  } else if (key == KEY_DOWN || key == KEY_LEFT) {
    if (!limit_lo_flag) v -= 1;
  } else if (key == 'D' || key == 'd') {
    if (!limit_lo_flag) v -= 16;
  }
  if (v > 0x7FFF) return 0x7FFF;
  if (v < -0x8000) return -0x8000;
  return static_cast<int16_t>(v);
}

void byte_apply(menu_view menu, int16_t item, uint16_t command, uint16_t reg) {
  int16_t& v = menu.int_value[item];
  limit_hi_flag = 0;
  limit_lo_flag = 0;
  if (v >= 255) {
    v = 255;
    limit_hi_flag = 1;
  }
  if (v <= 0) {
    v = 0;
    limit_lo_flag = 1;
  }
  writedata(command, reg, static_cast<uint16_t>(v));
  menu_redraw_item(menu, 2, 0);
}

void limited_apply(menu_view menu, int16_t item, uint16_t lower, uint16_t upper, uint16_t command, uint16_t reg) {
  uint16_t v = static_cast<uint16_t>(menu.int_value[item]);
  limit_hi_flag = 0;
  limit_lo_flag = 0;
  if (v >= upper) v = upper;
  if (v <= lower) v = lower;
  if (v == 255) limit_hi_flag = 1;
  if (v == 0) limit_lo_flag = 1;
  menu.int_value[item] = static_cast<int16_t>(v);
  writedata(command, reg, v);
  menu_redraw_item(menu, 2, 0);
}

namespace {

// The editing half of a value list: keys adjust the item under the cursor
// until a Return, once a key has been handled since the list was drawn
// (`edited`); then the value shows normally again and the operator picks
// the next item. Returns the key menu_navigate returned, with that item
// marked for editing.
int16_t value_list_edit(menu_view menu, bool* edited, void (*adjust)(int16_t item, int16_t key)) {
  for (;;) {
    int16_t k = key_get();
    if (*edited && k == KEY_RETURN) {
      menu_redraw_item(menu, 1, 0);
      int16_t key = menu_navigate(menu);
      scr_underline();
      menu_redraw_item(menu, 2, 0);
      return key;
    }
    scr_underline();
    adjust(*menu.cursor, k);
    *edited = true;
    scr_underline();
    menu_redraw_item(menu, 2, 0);
  }
}

}  // namespace

bool value_list_run(menu_view menu, void (*adjust)(int16_t item, int16_t key), bool quit_letter) {
  int16_t key = menu_draw(menu, 1, 0);
  scr_underline();
  menu_redraw_item(menu, 2, 0);
  // Until the first editing key has been handled, Return is an adjusting
  // key like any other (it re-sends the unchanged value).
  bool edited = false;
  for (;;) {
    if (key == 'e' || key == 'E') return true;
    if (quit_letter && (key == 'q' || key == 'Q')) return false;
    key = value_list_edit(menu, &edited, adjust);
  }
}

namespace {

// Once a procedure has ended: writes the link sent again because their
// frame may have gone out damaged are told to the operator, who then
// knows to check the EEPROM.
void tell_suspect_writes() {
  if (link_suspect_writes() == 0) return;
  char what[200], check[200];
  link_suspect_write_notice(what, sizeof what, check, sizeof check);
  link_suspect_writes_clear();
  term_puts("\n");
  term_puts(what);
  term_puts("\n");
  report_wait("%s", check);
}

}  // namespace

void main_menu_run(menu_view menu, void (*const* procedures)(), int16_t count, void (*save)()) {
  for (;;) {
    scr_clear();
    int16_t key = menu_draw(menu, 0, 0);
    uint16_t i = static_cast<uint16_t>(*menu.cursor);
    if (key == KEY_ESC || key == 'E' || key == 'e') {
      scr_clear();
      scr_cursor_on();
      scr_normal();
      return;
    }
    save();
    scr_normal();
    scr_cursor_on();
    scr_clear();
    if (i < static_cast<uint16_t>(count)) procedures[i]();
    tell_suspect_writes();
  }
}

void choice_menu_run(const char* text, const menu_choice* choices, std::size_t count) {
  for (;;) {
    scr_clear();
    term_puts(text);
    // The answer is the first character of the line. Return alone makes
    // that character the line feed, and the rest of the line is then the
    // next line.
    int c = answer_char();
    if (c == 'e' || c == 'E') return;
    for (std::size_t i = 0; i < count; i++) {
      if (c != choices[i].key) continue;
      if (choices[i].line_break) term_puts("\n");
      if (choices[i].run) choices[i].run();
      break;
    }
  }
}

void preset_timing_loop(uint16_t point_command, int16_t (*pause)(int16_t count), bool (*is_factory)(uint16_t point),
                        bool (*adjust)(uint16_t point)) {
  for (;;) {
    scr_clear();
    term_puts("Input any PRESET timing that you want to adjust. \n");
    term_puts("   Then hit RETURN key.\n");
    line_skip();
    pause(10);
    term_puts("\n");
    uint16_t point = 0;
    readdata(point_command, 0, &point);
    if (!is_factory(point)) {
      term_puts("It's not PRESET timing !!   Check your timing !!! \n");
      term_puts("   Hit RETURN key.\n");
      line_skip();
    } else if (!adjust(point)) {
      return;
    }
    scr_normal();
    scr_clear();
    term_puts("Another timing adjust ? (y/n) ");
    int c = answer_char();
    if (c == 'n' || c == 'N') {
      scr_normal();
      return;
    }
  }
}

void point_menu_run(menu_view menu, void (*run)(int16_t point)) {
  if (*menu.cursor < 0 || *menu.cursor >= *menu.count) *menu.cursor = 0;
  for (;;) {
    scr_clear();
    int16_t key = menu_draw(menu, 0, 0);
    if (key == KEY_ESC || key == 'E' || key == 'e') return;
    scr_normal();
    scr_cursor_on();
    scr_clear();
    if (*menu.cursor >= 0 && *menu.cursor <= 3) run(*menu.cursor);
  }
}

bool point_adjust_run(menu_view menu, void (*step)(int16_t item, int16_t key)) {
  static const char all_data_line[] = " All data will be written in EEPROM when you hit 'e' key !";
  if (*menu.cursor < 0 || *menu.cursor >= *menu.count) *menu.cursor = 0;
  scr_normal();
  scr_cursor_on();
  scr_locate(5, 20);
  term_puts(all_data_line);
  int16_t key = menu_draw(menu, 1, 0);
  scr_locate(5, 20);
  term_puts(all_data_line);
  // Set by the first key handled; before it, ESC leaves and Return is a
  // key like any other.
  bool adjusted = false;
  for (;;) {
    if (key == 'q' || key == 'Q' || key == KEY_ESC) return false;
    if (key == 'e' || key == 'E') return true;
    for (;;) {
      int16_t k = key_get();
      if (k == KEY_ESC || (k == KEY_RETURN && adjusted)) {
        key = adjusted ? menu_navigate(menu) : k;
        break;
      }
      adjusted = true;
      scr_underline();
      step(*menu.cursor, k);
    }
  }
}
