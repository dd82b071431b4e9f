// Factory presets: the operator feeds a factory preset timing, adjusts the
// 15 geometry, moire and focus registers of the PRESET menu live and has
// the monitor store the preset; and the clearing of the user preset area.
#include "kq5_map.h"
#include "kq5adj.h"

namespace {

constexpr int16_t PRESET_ITEMS = 16;
constexpr int16_t PRESET_SETTINGS = 15;  // the last item is empty

// Factory preset points as the monitor reports them.
constexpr int16_t PRESET_FIRST = 9;
constexpr int16_t PRESET_LAST = 21;

// One row per setting, in item order: the label the menu shows, the limits
// and the live register.
struct preset_param {
  const char* label;
  uint16_t upper;
  uint16_t lower;
  uint16_t dac_register;
};

constexpr preset_param preset_param_table[PRESET_SETTINGS] = {
    {"   H.SIZE            ", 255, 0, DAC_H_SIZE},
    {"   H.POSI MSB        ", 255, 0, DAC_H_POSI_MSB},
    {"   H.POSI LSB        ", 255, 0, DAC_H_POSI_LSB},
    {"   V.SIZE MSB        ", 255, 0, DAC_V_SIZE_MSB},
    {"   V.SIZE LSB        ", 255, 0, DAC_V_SIZE_LSB},
    {"   V.POSI            ", 255, 0, DAC_V_POSI},
    {"   H.MOIRE           ", 255, 0, DAC_H_MOIRE},
    {"   V.MOIRE           ", 255, 0, DAC_V_MOIRE},
    {"   V.PCC             ", 255, 0, DAC_V_PCC},
    {"   V.PCC TRAPEZOID   ", 255, 0, DAC_V_PCC_TRAPEZOID},
    {"   V.PCC PARALLEL    ", 255, 0, DAC_V_PCC_PARALLEL},
    {"   H.DAF GAIN        ", 255, 0, DAC_H_DAF_GAIN},
    {"   H.DAF POSI        ", 255, 0, DAC_H_DAF_POSI},
    {"   V.DAF GAIN        ", 255, 0, DAC_V_DAF_GAIN},
    {"   V.DAF POSI        ", 255, 0, DAC_V_DAF_POSI},
};

}  // namespace

// The last item has an empty label and no row.
constinit menu_rec preset_menu_rec = menu_from_rows<menu_rec, PRESET_ITEMS>(
    "<< KQ5 ADJUST PROGRAM   PRESET MENU >> ( e:exit  q:quit )  <Ver9.2>", preset_param_table);

void preset_menu_load() { menu_registers_read(&preset_menu_rec, preset_param_table, CMD_DAC_READ); }

void preset_apply(int16_t item) {
  // The empty last item has no register: nothing is changed or sent.
  if (item < 0 || item >= PRESET_SETTINGS) return;
  const preset_param& p = preset_param_table[item];
  limited_apply(&preset_menu_rec, item, p.lower, p.upper, CMD_DAC_WRITE, p.dac_register);
}

namespace {

// One editing key on an item: its step, then the value is sent (the empty
// last item changes and sends nothing).
void preset_adjust_item(int16_t r, int16_t k) {
  if (r >= 0 && r < PRESET_SETTINGS) {
    const preset_param& p = preset_param_table[r];
    uint16_t v = static_cast<uint16_t>(preset_menu_rec.int_value[r]);
    preset_menu_rec.int_value[r] = static_cast<int16_t>(limited_step(v, k, p.lower, p.upper));
  }
  preset_apply(r);
}

// The PRESET menu for one recognised timing. True when the operator left
// with 'e' and the monitor stored the preset; false when the procedure
// ends (left with 'q', or the timing changed before 'e').
// Points 9 to 21, the answer taken as a signed number.
bool is_factory_preset(uint16_t point) {
  int16_t p = static_cast<int16_t>(point);
  return p >= PRESET_FIRST && p <= PRESET_LAST;
}

bool preset_menu_run(uint16_t p1) {
  menu_rec* m = &preset_menu_rec;
  scr_clear();
  preset_menu_load();
  if (m->cursor < 0 || m->cursor >= m->count) m->cursor = 0;
  if (!value_list_run(m, preset_adjust_item)) {
    scr_normal();
    return false;
  }

  // Store only while the monitor still sees the same preset.
  uint16_t p2 = 0;
  readdata(CMD_PRESET_POINT, 0, &p2);
  if (p2 != p1) {
    // On a line of its own, the first free row under the list after one
    // blank row, in normal attributes (the cursor is still at the item
    // last chosen).
    scr_normal();
    scr_locate(1, 12);
    term_puts("<< WARNING !! >>   Don't change Preset timing !! \n");
    line_skip();
    return false;
  }
  // The monitor itself decides which words the preset goes into. So any
  // cell spoilt since the last store is mended first, and after the store
  // the EEPROM is taken as it then reads.
  eeprom_settle();
  writedata(CMD_PRESET_STORE, 0, 0);
  eeprom_take_as_is(0x000, 0x1FF);
  return true;
}

}  // namespace

void preset_adjust() { preset_timing_loop(CMD_PRESET_POINT, delay_loop, is_factory_preset, preset_menu_run); }

void preset_erase() {
  scr_clear();
  term_puts("Erase All 'User Preset DATA' .  Okay ? (y/n) ");
  int c = answer_char();
  if (c != 'y' && c != 'Y') return;
  // The area opens the second EEPROM page, whose write command takes the
  // word's place in the page: parameters 0 to 71.
  for (uint16_t i = 0; i < EE_USER_PRESET_WORDS; i++) writedata(CMD_EE_WRITE1, i, 0xFFFF);
  eeprom_settle();
}
