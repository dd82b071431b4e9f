// The OTHER settings menu: 30 monitor settings (G2, ABL, sub-contrast and
// low light of both colour modes, contrast, brightness, G1, DAF, V.PCC and
// EHT) adjusted live one at a time; on 'e' the 27 that have an EEPROM home
// are merged into their EEPROM words, on 'q' nothing is stored.
#include "kq5_map.h"
#include "kq5adj.h"

namespace {

constexpr int16_t OTHER_ITEMS = 30;

// One row per menu item, in item order: the label the menu shows and what
// the item drives.
struct other_param {
  const char* label;
  int16_t stored;        // 1: written to the EEPROM on 'e'
  int16_t from_eeprom;   // 1: starting value from the EEPROM byte, 0: from the register
  int16_t eeprom_word;   // EEPROM word that holds the setting (0: none)
  int16_t high_byte;     // 1: the high byte of that word, 0: the low byte
  int16_t dac_register;  // live register
};

// A '*' in the label marks a setting that is adjusted live but never stored.
constexpr other_param other_param_table[OTHER_ITEMS] = {
    {"   G2 9300K          ", 1, 1, EE_G2, 0, DAC_G2},
    {"   ABL 9300K         ", 1, 1, EE_ABL, 0, DAC_ABL},
    {"   R SUBCONT 9300K   ", 1, 1, EE_COLOUR_R_9300K, 1, DAC_SUBCONT_R},
    {"   G SUBCONT 9300K   ", 1, 1, EE_COLOUR_G_9300K, 1, DAC_SUBCONT_G},
    {"   B SUBCONT 9300K   ", 1, 1, EE_COLOUR_B_9300K, 1, DAC_SUBCONT_B},
    {"   R LOW LIGHT 9300K ", 1, 1, EE_COLOUR_R_9300K, 0, DAC_LOW_LIGHT_R},
    {"   G LOW LIGHT 9300K ", 1, 1, EE_COLOUR_G_9300K, 0, DAC_LOW_LIGHT_G},
    {"   B LOW LIGHT 9300K ", 1, 1, EE_COLOUR_B_9300K, 0, DAC_LOW_LIGHT_B},
    {"   CONTRAST          ", 1, 0, EE_CONTRAST_BRIGHTNESS, 1, DAC_CONTRAST},
    {"   BRIGHTNESS        ", 1, 0, EE_CONTRAST_BRIGHTNESS, 0, DAC_BRIGHTNESS},
    {"   G1                ", 1, 0, EE_EHT_G1, 0, DAC_G1},
    {" * H.DAF GAIN        ", 0, 0, 0, 0, DAC_H_DAF_GAIN},
    {"   H.DAF POSI        ", 1, 0, EE_DAF_POSI, 1, DAC_H_DAF_POSI},
    {" * V.DAF GAIN        ", 0, 0, 0, 0, DAC_V_DAF_GAIN},
    {"   V.DAF POSI        ", 1, 0, EE_DAF_POSI, 0, DAC_V_DAF_POSI},
    {"   G2 6550K          ", 1, 1, EE_G2, 1, DAC_G2},
    {"   ABL 6550K         ", 1, 1, EE_ABL, 1, DAC_ABL},
    {"   R SUBCONT 6550K   ", 1, 1, EE_COLOUR_R_6550K, 1, DAC_SUBCONT_R},
    {"   G SUBCONT 6550K   ", 1, 1, EE_COLOUR_G_6550K, 1, DAC_SUBCONT_G},
    {"   B SUBCONT 6550K   ", 1, 1, EE_COLOUR_B_6550K, 1, DAC_SUBCONT_B},
    {"   R LOW LIGHT 6550K ", 1, 1, EE_COLOUR_R_6550K, 0, DAC_LOW_LIGHT_R},
    {"   G LOW LIGHT 6550K ", 1, 1, EE_COLOUR_G_6550K, 0, DAC_LOW_LIGHT_G},
    {"   B LOW LIGHT 6550K ", 1, 1, EE_COLOUR_B_6550K, 0, DAC_LOW_LIGHT_B},
    {" * V.PCC             ", 0, 0, 0, 0, DAC_V_PCC},
    {"   V.PCC CENTRE      ", 1, 0, EE_V_PCC_PARALLEL_CENTRE, 0, DAC_V_PCC_CENTRE},
    {"   V.PCC TRAPEZOID   ", 1, 0, EE_V_PCC_TRAPEZOID, 0, DAC_V_PCC_TRAPEZOID},
    {"   V.PCC PARALLEL    ", 1, 0, EE_V_PCC_PARALLEL_CENTRE, 1, DAC_V_PCC_PARALLEL},
    {"   V.PCC CORNER      ", 1, 0, EE_V_PCC_BALANCE_CORNER, 0, DAC_V_PCC_CORNER},
    {"   V.PCC BALANCE     ", 1, 0, EE_V_PCC_BALANCE_CORNER, 1, DAC_V_PCC_BALANCE},
    {"   EHT               ", 1, 1, EE_EHT_G1, 1, DAC_EHT},
};

}  // namespace

constinit menu_rec other_menu_rec = menu_from_rows<menu_rec, OTHER_ITEMS>(
    "<< KQ5 ADJUST PROGRAM   OTHER MENU >> ( e:exit  q:quit )  <Ver9.2>", other_param_table);

namespace {

// The byte a setting contributes to its EEPROM word: its value as it is
// (or would be) sent live, 0 to 255, so a register that read back out of
// range can never spill into the neighbouring byte.
uint16_t stored_byte(int16_t v) {
  if (v >= 255) return 255;
  if (v <= 0) return 0;
  return static_cast<uint16_t>(v);
}

// One editing key on an item: the step it means, unless the limit flags
// refuse it, then the value is sent.
void other_adjust(int16_t item, int16_t k) {
  other_menu_rec.int_value[item] = byte_step(other_menu_rec.int_value[item], k);
  other_apply(item);
}

void other_store_all() {
  scr_clear();
  for (int16_t i = 0; i < OTHER_ITEMS; i++) {
    const other_param& p = other_param_table[i];
    if (p.stored != 1) continue;
    uint16_t addr = static_cast<uint16_t>(p.eeprom_word);
    uint16_t held = ee_read_word(addr);
    uint16_t b = stored_byte(other_menu_rec.int_value[i]);
    uint16_t word = p.high_byte == 1 ? static_cast<uint16_t>((b << 8) | (held & 0x00FF))
                                     : static_cast<uint16_t>(b | (held & 0xFF00));
    ee_write_word(addr, word);
  }
  eeprom_settle();
  scr_normal();
}

}  // namespace

void other_read_all() {
  for (int16_t i = 0; i < OTHER_ITEMS; i++) {
    const other_param& p = other_param_table[i];
    uint16_t v = 0;
    if (p.from_eeprom == 1) {
      uint16_t word = ee_read_word(static_cast<uint16_t>(p.eeprom_word));
      v = p.high_byte == 1 ? static_cast<uint16_t>(word >> 8) : static_cast<uint16_t>(word & 0xFF);
    } else {
      readdata(CMD_DAC_READ, static_cast<uint16_t>(p.dac_register), &v);
    }
    other_menu_rec.int_value[i] = static_cast<int16_t>(v);
  }
}

void other_apply(int16_t item) {
  byte_apply(&other_menu_rec, item, CMD_DAC_WRITE, static_cast<uint16_t>(other_param_table[item].dac_register));
}

void other_menu() {
  menu_rec* m = &other_menu_rec;
  // A remembered position from an old or hand-edited "menuptr.usp" may lie
  // outside the list; the bar then starts on the first item.
  if (m->cursor < 0 || m->cursor >= m->count) m->cursor = 0;
  limit_hi_flag = 0;
  limit_lo_flag = 0;
  other_read_all();
  scr_locate(2, 22);
  term_puts(" All datas ( except * ) are memoried.");
  if (value_list_run(m, other_adjust)) {
    other_store_all();
    return;
  }
  scr_clear();
  scr_normal();
}
