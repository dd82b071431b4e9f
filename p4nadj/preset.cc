// Factory presets of the P4N series: the operator feeds a factory preset
// timing, adjusts its seven geometry registers live in the PRESET menu and
// stores what the monitor then holds into the preset's EEPROM block; and
// the erasing of the user presets (with or without the VSR1 to VSR4 data).
#include "p4nadj.h"

namespace {

constexpr int16_t PRESET_ITEMS = 8;
constexpr int16_t PRESET_SETTINGS = 7;  // the last item is blank

// One row per setting, in item order: the label the menu shows, the
// limits, the live register and the value's place in the preset's block.
struct preset_row {
  const char* label;
  uint16_t upper;
  uint16_t lower;
  uint16_t dac_register;
  uint16_t block_offset;
};

constexpr preset_row preset_table[PRESET_SETTINGS] = {
    {"   H.SIZE            ", 255, 0, DAC_H_SIZE, PRESET_H_SIZE},
    {"   H.POSI            ", 255, 0, DAC_H_POSITION, PRESET_H_POSITION},
    {"   V.PCC             ", 255, 0, DAC_V_PCC, PRESET_V_PCC},
    {"   V.SIZE            ", 255, 0, DAC_V_SIZE, PRESET_V_SIZE},
    {"   V.POSI            ", 255, 0, DAC_V_POSITION, PRESET_V_POSITION},
    {"   TRAPEZOID         ", 255, 0, DAC_TRAPEZOID, PRESET_TRAPEZOID},
    {"   PARALLEL          ", 255, 0, DAC_PARALLELOGRAM, PRESET_PARALLELOGRAM},
};

// The rows in the order the store reads their registers back and writes
// them into the block: H.SIZE, V.PCC, V.POSI, H.POSI, V.SIZE, TRAPEZOID,
// PARALLEL.
constexpr int16_t preset_store_order[PRESET_SETTINGS] = {0, 2, 4, 1, 3, 5, 6};

// link_backoff count between the monitor's own store and reading its
// registers back.
constexpr int16_t STORE_PAUSE = 100;

// The timing warning gets a row of its own under the menu (whose items
// take rows 3 to 6), one row left free.
constexpr int16_t WARNING_ROW = 3 + PRESET_ITEMS / 2 + 1;

}  // namespace

// Item 7 is blank: no row, no register.
constinit menu_rec preset_menu_rec = menu_from_rows<menu_rec, PRESET_ITEMS>(
    "   P4N Series ADJUST PROGRAM PRESET MENU >>( e:exit q:quit )<Ver0.5>", preset_table);

void preset_menu_load() { menu_registers_read(&preset_menu_rec, preset_table, CMD_DAC_READ); }

void preset_apply(int16_t item) {
  // The blank item reaches no register and no row.
  if (item < 0 || item >= PRESET_SETTINGS) return;
  const preset_row& row = preset_table[item];
  limited_apply(&preset_menu_rec, item, row.lower, row.upper, CMD_DAC_WRITE, row.dac_register);
}

namespace {

// One editing key on an item: its step, then the value goes out live. On
// the blank item keys change and send nothing.
void preset_adjust_key(int16_t item, int16_t key) {
  if (item < 0 || item >= PRESET_SETTINGS) return;
  uint16_t v = static_cast<uint16_t>(preset_menu_rec.int_value[item]);
  const preset_row& row = preset_table[item];
  preset_menu_rec.int_value[item] = static_cast<int16_t>(limited_step(v, key, row.lower, row.upper));
  preset_apply(item);
}

// Has the monitor store preset p, then writes the registers it holds now
// (read back, not the menu's values) into the preset's block.
void preset_store(uint16_t p) {
  uint16_t base = ee_factory_preset(p);
  writedata(CMD_PRESET_STORE, 0, 0);
  link_backoff(STORE_PAUSE);
  // What the monitor's own store put into the block is taken as it reads;
  // the block's settings are then written over it.
  eeprom_take_as_is(base, static_cast<uint16_t>(base + PRESET_BLOCK_LEN - 1));
  uint16_t value[PRESET_SETTINGS] = {};
  for (int16_t i : preset_store_order) readdata(CMD_DAC_READ, preset_table[i].dac_register, &value[i]);
  for (int16_t i : preset_store_order)
    eeprom_write_field(static_cast<uint16_t>(base + preset_table[i].block_offset), MASK_BYTE, value[i]);
  eeprom_settle();
}

// The PRESET menu for factory preset p. True when the operator left with
// 'e' and the preset was stored; false when the procedure ends (left with
// 'q', or the timing changed before 'e').
// Points 0 to 7; 255 (no preset registered) and the user presets are none.
bool is_factory_preset(uint16_t point) { return point < FACTORY_PRESETS; }

bool preset_menu_run(uint16_t p) {
  menu_rec* m = &preset_menu_rec;
  scr_clear();
  preset_menu_load();
  if (!value_list_run(m, preset_adjust_key)) {
    scr_normal();
    return false;
  }

  // Store only while the monitor still sees the same preset.
  uint16_t p2 = 0;
  readdata(CMD_PRESET_POINT, 0, &p2);
  if (p2 != p) {
    // In plain text on a row of its own, not underlined after the value
    // being edited.
    scr_normal();
    scr_locate(1, WARNING_ROW);
    term_puts("<< WARNING !! >>   Don't change Preset timing !! \n");
    line_skip();
    return false;
  }
  preset_store(p2);
  return true;
}

}  // namespace

void preset_adjust() { preset_timing_loop(CMD_PRESET_POINT, link_backoff, is_factory_preset, preset_menu_run); }

void preset_erase() {
  scr_clear();
  term_puts(" 1: Erase All 'User Preset DATA' . \n");
  term_puts(" 2: Erase All except 'VSR1 - VSR4 data'.\n");
  term_puts(" Select Number -> ");
  int c = answer_char();
  uint16_t last = 0;
  if (c == '1')
    last = EE_VSR_DATA_LAST;  // the VSR1 to VSR4 data too
  else if (c == '2')
    last = EE_USER_PRESETS_LAST;
  else
    return;
  for (uint16_t a = EE_USER_PRESETS_FIRST; a <= last; a++) eeprom_write_field(a, MASK_BYTE, 0xFF);
  for (int i = 0; i < EE_MARKER_WORDS; i++)
    eeprom_write_field(static_cast<uint16_t>(EE_MARKER_FIRST + 2 * i), MASK_WORD, ee_marker_value[i]);
  eeprom_settle();
}
