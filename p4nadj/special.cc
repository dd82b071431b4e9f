// The special adjust list of the P4N series (a typed digit chooses one of
// its colour and video procedures), the three colour adjustments (low
// light with contrast and brightness, the 9300K and the 6500K sub
// contrast with their ABL values), which start from the EEPROM bytes, set
// the registers live and store on 'e', and the USER colour copy of the
// 9300K sub contrast bytes.
#include <iterator>

#include "p4nadj.h"

namespace {

// One register row of a colour adjustment, in item order: the label the
// menu shows, the EEPROM byte the value starts from, the live register,
// and whether 'e' writes the value back to that byte.
struct colour_row {
  const char* label;
  uint16_t eeprom;
  uint16_t dac_register;
  int16_t stored;  // 1: written back on 'e'
};

// Contrast and brightness are adjusted live for the low-light setting but
// never stored here. The menu has a sixth, blank item with no row.
constexpr int16_t CONTRAST_ITEMS = 6;
constexpr colour_row contrast_rows[] = {
    {"   R LOW LIGHT       ", EE_LOW_LIGHT, DAC_R_LOW_LIGHT, 1},
    {"   G LOW LIGHT       ", EE_LOW_LIGHT_G, DAC_G_LOW_LIGHT, 1},
    {"   B LOW LIGHT       ", EE_LOW_LIGHT_B, DAC_B_LOW_LIGHT, 1},
    {"   CONTRAST          ", EE_CONTRAST, DAC_CONTRAST, 0},
    {"   BRIGHTNESS        ", EE_BRIGHTNESS, DAC_BRIGHTNESS, 0},
};

constexpr int16_t SUBCONT_ITEMS = 4;
constexpr colour_row subcont_9300_rows[] = {
    {"   R SUBCONT 9300K   ", EE_SUB_CONTRAST_9300, DAC_R_SUB_CONTRAST, 1},
    {"   G SUBCONT 9300K   ", EE_SUB_CONTRAST_9300_G, DAC_G_SUB_CONTRAST, 1},
    {"   B SUBCONT 9300K   ", EE_SUB_CONTRAST_9300_B, DAC_B_SUB_CONTRAST, 1},
    {"   ABL 9300K         ", EE_ABL_9300, DAC_ABL, 1},
};

constexpr colour_row subcont_6500_rows[] = {
    {"   R SUBCONT 6500K   ", EE_SUB_CONTRAST_6500, DAC_R_SUB_CONTRAST, 1},
    {"   G SUBCONT 6500K   ", EE_SUB_CONTRAST_6500_G, DAC_G_SUB_CONTRAST, 1},
    {"   B SUBCONT 6500K   ", EE_SUB_CONTRAST_6500_B, DAC_B_SUB_CONTRAST, 1},
    {"   ABL 6550K         ", EE_ABL_6550, DAC_ABL, 1},
};

// Both sub contrast menus show the same title.
constexpr char SUBCONT_TITLE[] = "<< WRD2B SUB CONTRAST ADJUST >> ( e:exit  q:quit )<ver0.1>";

}  // namespace

constinit menu_rec contrast_menu_rec = menu_from_rows<menu_rec, CONTRAST_ITEMS>(
    "<< WRD2B CONTRAST & BRIGHTNESS ADJUST >> ( e:exit  q:quit )<ver0.1>", contrast_rows);
constinit menu_rec subcont_9300_menu_rec = menu_from_rows<menu_rec, SUBCONT_ITEMS>(SUBCONT_TITLE, subcont_9300_rows);
constinit menu_rec subcont_6500_menu_rec = menu_from_rows<menu_rec, SUBCONT_ITEMS>(SUBCONT_TITLE, subcont_6500_rows);

namespace {

void colour_key(int16_t member, int16_t item, int16_t key);

template <int16_t MEMBER>
void colour_key_of(int16_t item, int16_t key) {
  colour_key(MEMBER, item, key);
}

// One colour adjustment: the screen that asks for the standard timing,
// its menu and rows, and what its editing keys run.
struct colour_member {
  const char* first_title;  // ends with its line break
  menu_rec* menu;
  const colour_row* rows;
  int16_t row_count;
  void (*key)(int16_t item, int16_t key);
};

constexpr int16_t COLOUR_MEMBERS = 3;
const colour_member colour_members[COLOUR_MEMBERS] = {
    {"<< WRD2A ADJUST PROGRAM  CONTRAST ADJUST >> ( e:exit  q:quit )<ver9.1>\n", &contrast_menu_rec,
     contrast_rows, static_cast<int16_t>(std::size(contrast_rows)), colour_key_of<1>},
    {"<< WRD2A ADJUST PROGRAM  SUB CONTRAST 9300 ADJUST >> ( e:exit  q:quit )<ver9.1>\n",
     &subcont_9300_menu_rec, subcont_9300_rows, static_cast<int16_t>(std::size(subcont_9300_rows)),
     colour_key_of<2>},
    {"<< WRD2A ADJUST PROGRAM  SUB CONTRAST 6500 ADJUST >> ( e:exit  q:quit )<ver9.1>\n",
     &subcont_6500_menu_rec, subcont_6500_rows, static_cast<int16_t>(std::size(subcont_6500_rows)),
     colour_key_of<3>},
};

// The member's entry, or nullptr for a number that names none.
const colour_member* member_of(int16_t member) {
  return member >= 1 && member <= COLOUR_MEMBERS ? &colour_members[member - 1] : nullptr;
}

// One editing key on an item: the step it means, unless the limit flags
// refuse it, then the value is sent. The blank item of the contrast menu
// has no row: its keys change and send nothing, and the limit flags stay.
void colour_key(int16_t member, int16_t item, int16_t k) {
  const colour_member* c = member_of(member);
  if (!c || item < 0 || item >= c->row_count) return;
  c->menu->int_value[item] = byte_step(c->menu->int_value[item], k);
  colour_apply(member, item);
}

}  // namespace

void special_adjust_menu() {
  static const menu_choice choices[] = {
      {'1', true, [] { colour_adjust(1); }}, {'2', true, [] { colour_adjust(2); }},
      {'3', true, [] { colour_adjust(3); }}, {'4', true, user_colour_copy},
      {'5', true, nullptr},                  {'6', true, nullptr},
      {'7', true, nullptr},                  {'8', true, nullptr},
      {'9', true, nullptr},
  };
  choice_menu_run("<< SPECIAL ADUST MENU >>\n"
                  "\n"
                  "1: CONTRAST & BRIGHTNESS & LOW LIGHT ADJUST\n"
                  "2: 9300k SUB CONTRAST ADJUST\n"
                  "3: 6550k SUB CONTRAST ADJUST\n"
                  "4: USER COLOR ADJUST\n"
                  "5: EAST/WEST PINCUSHION ADJUSTMENT\n"
                  "6:\n"
                  "7:\n"
                  "8:\n"
                  "9:\n"
                  "\n"
                  "What data, do you want to change ( 1 - 9  ,  e:exit ) ? -> ",
                  choices);
}

void colour_adjust(int16_t member) {
  const colour_member* c = member_of(member);
  if (!c) return;
  menu_rec* m = c->menu;
  limit_hi_flag = 0;
  limit_lo_flag = 0;

  // No frequency is measured: the operator's Return says the standard
  // timing is fed.
  scr_clear();
  term_puts(c->first_title);
  term_puts("\n"
            " Please input standard timing .\n"
            "    then hit return key ! ");
  line_skip();

  scr_clear();
  for (int16_t i = 0; i < c->row_count; i++)
    m->int_value[i] = static_cast<int16_t>(eeprom_read_field(c->rows[i].eeprom, MASK_BYTE));
  bool store = value_list_run(m, c->key);
  scr_clear();
  if (store)
    for (int16_t i = 0; i < c->row_count; i++)
      if (c->rows[i].stored == 1)
        eeprom_write_field(c->rows[i].eeprom, MASK_BYTE, static_cast<uint16_t>(m->int_value[i]));
  if (store) eeprom_settle();
  scr_normal();
  scr_clear();
}

void colour_apply(int16_t member, int16_t item) {
  const colour_member* c = member_of(member);
  if (!c || item < 0 || item >= c->row_count) return;
  byte_apply(c->menu, item, CMD_DAC_WRITE, c->rows[item].dac_register);
}

void user_colour_copy() {
  scr_clear();
  term_puts("Copy SUB CONTRAST 9300K data automatically . OK (y/n) ? -> ");
  int c = answer_char();
  if (c == 'n' || c == 'N') return;
  // What the EEPROM holds, not what the registers show now.
  uint16_t rgb[EE_RGB_BYTES];
  for (uint16_t i = 0; i < EE_RGB_BYTES; i++)
    rgb[i] = eeprom_read_field(static_cast<uint16_t>(EE_SUB_CONTRAST_9300 + i), MASK_BYTE);
  for (uint16_t i = 0; i < EE_RGB_BYTES; i++)
    eeprom_write_field(static_cast<uint16_t>(EE_SUB_CONTRAST_COPY + i), MASK_BYTE, rgb[i]);
  eeprom_settle();
  term_puts("\nfinished . ( Hit return key ) ");
  line_skip();
}
