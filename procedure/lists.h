// The loops the value lists and point menus of both programs run on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "link/link.h"

// Set by the value adjusters when the value last sent reached 255 or 0;
// while one is set, a step in its direction changes nothing.
extern int16_t limit_hi_flag;
extern int16_t limit_lo_flag;

// A value of a limited value list (the PRESET lists) after one editing
// key: up by 1 (Up, Right) or 16 ('I', 'i') unless limit_hi_flag is set,
// down by 1 (Down, Left) or 16 ('D', 'd') unless limit_lo_flag is set,
// ending at the item's limit rather than beyond it; any other key leaves
// it as it is. Unsigned.
uint16_t limited_step(uint16_t value, int16_t key, uint16_t lower, uint16_t upper);

// A value of a byte value list (OTHER, the colour lists) after one
// editing key: up by 1 or 16 unless limit_hi_flag is set, down by 1 or 16
// unless limit_lo_flag is set, signed; held within what a 16-bit value
// carries, so that a wild register reading cannot wrap. byte_apply holds
// it within 0..255 when it is sent.
int16_t byte_step(int16_t value, int16_t key);

// Sends an item of a byte value list live: its value held within 0..255
// (limit_hi_flag set at 255, limit_lo_flag at 0, both cleared first),
// written to the register with `command`, the item repainted with its
// value in reverse video.
void byte_apply(menu_view menu, int16_t item, uint16_t command, uint16_t reg);

template <int I, int T, int L>
void byte_apply(menu_record<I, T, L>* menu, int16_t item, uint16_t command, uint16_t reg) {
  byte_apply(menu_view_of(menu), item, command, reg);
}

// Sends an item of a limited value list live: holds its value within
// lower..upper, sets limit_hi_flag at 255 and limit_lo_flag at 0 (both
// cleared first), writes it to the register with `command` and repaints
// the item with its value in reverse video.
void limited_apply(menu_view menu, int16_t item, uint16_t lower, uint16_t upper, uint16_t command, uint16_t reg);

template <int I, int T, int L>
void limited_apply(menu_record<I, T, L>* menu, int16_t item, uint16_t lower, uint16_t upper, uint16_t command,
                   uint16_t reg) {
  limited_apply(menu_view_of(menu), item, lower, upper, command, reg);
}

// A value list (OTHER, PRESET, the colour lists, DAC CHANGE), its values
// already filled in: drawn with them, the item chosen marked for editing,
// and run until 'e' or 'E' (true: the caller stores) or, where the list
// has a quit letter, 'q' or 'Q' (false) ends it at the bar. Every other key adjusts the item under the cursor through
// `adjust` (which changes its value, sends it and repaints it); the first
// key after an item is chosen always does, even Return, and after that a
// Return shows the value normally again and the operator picks the next
// item.
bool value_list_run(menu_view menu, void (*adjust)(int16_t item, int16_t key), bool quit_letter = true);

template <int I, int T, int L>
bool value_list_run(menu_record<I, T, L>* menu, void (*adjust)(int16_t item, int16_t key), bool quit_letter = true) {
  return value_list_run(menu_view_of(menu), adjust, quit_letter);
}

// Fills the values of a list's first N items from the registers its
// table rows name (`dac_register`), read with `command`, in row order.
template <typename Rec, typename Row, std::size_t N>
void menu_registers_read(Rec* menu, const Row (&rows)[N], uint16_t command) {
  for (std::size_t i = 0; i < N; i++) {
    uint16_t v = 0;
    readdata(command, rows[i].dac_register, &v);
    menu->int_value[i] = static_cast<int16_t>(v);
  }
}

// The main menu loop of both programs: the menu drawn on a cleared screen
// until ESC, 'E' or 'e' ends the program (screen cleared, cursor shown,
// attributes normal). Any other way out saves the remembered positions
// (`save`), then runs the procedure of the item at the cursor on a cleared
// screen (an item from `count` on runs nothing) and draws the menu again.
void main_menu_run(menu_view menu, void (*const* procedures)(), int16_t count, void (*save)());

template <int I, int T, int L>
void main_menu_run(menu_record<I, T, L>* menu, void (*const* procedures)(), int16_t count, void (*save)()) {
  main_menu_run(menu_view_of(menu), procedures, count, save);
}

// One answer of a numbered text menu: its character, whether a line break
// is printed first, and the procedure it runs (nullptr: none).
struct menu_choice {
  char key;
  bool line_break;
  void (*run)();
};

// A numbered text menu (the special adjust and special service menus):
// `text` on a cleared screen, then a one-character answer; 'e' or 'E'
// leaves, a listed answer runs its choice, any other answer shows the menu
// again.
void choice_menu_run(const char* text, const menu_choice* choices, std::size_t count);

template <std::size_t N>
void choice_menu_run(const char* text, const menu_choice (&choices)[N]) {
  choice_menu_run(text, choices, N);
}

// The factory preset procedure of both programs: asks the operator to
// feed a preset timing, pauses (the program's pause of 10), reads the
// preset point the monitor recognises with `point_command`, and for a
// factory preset (`is_factory`) runs `adjust`, which returns false when the
// procedure is to end at once; otherwise it says the timing is none. Then
// "Another timing adjust ? (y/n) " until the answer is n or N.
void preset_timing_loop(uint16_t point_command, int16_t (*pause)(int16_t count), bool (*is_factory)(uint16_t point),
                        bool (*adjust)(uint16_t point));

// A menu of interpolation points (INTP[0] to INTP[3]): drawn on a cleared
// screen until ESC, 'E' or 'e'; any other way out runs `run` with the
// point under the cursor (0 to 3; other cursors run nothing) on a cleared
// screen, then the menu is drawn again.
void point_menu_run(menu_view menu, void (*run)(int16_t point));

template <int I, int T, int L>
void point_menu_run(menu_record<I, T, L>* menu, void (*run)(int16_t point)) {
  point_menu_run(menu_view_of(menu), run);
}

// The adjusting half of a point menu (the INTP menus of both programs):
// draws the menu with its values under the line " All data will be
// written in EEPROM when you hit 'e' key !" (column 5, row 20), and the
// bar picks a row. Every key then goes to `step` for the row under the
// bar (which acts on the register, sends and repaints) until ESC, or a
// Return once a key has been handled, brings the bar back. True for 'e' or
// 'E' at the bar (store); false for 'q', 'Q' or ESC there, or ESC before
// any key was handled. A cursor that is no row of the menu starts on the
// first.
bool point_adjust_run(menu_view menu, void (*step)(int16_t item, int16_t key));

template <int I, int T, int L>
bool point_adjust_run(menu_record<I, T, L>* menu, void (*step)(int16_t item, int16_t key)) {
  return point_adjust_run(menu_view_of(menu), step);
}
