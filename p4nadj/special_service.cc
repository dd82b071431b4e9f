// The special service menu: every DAC register changed live (never
// stored), the monitor's front-panel keys pressed from the PC keyboard, and
// on the unlisted "x" a raw command entry that sends any command code.
#include "p4nadj.h"

namespace {

// Every DAC register, one item each.
constexpr int16_t DAC_CHANGE_ITEMS = DAC_REGISTERS;

// One row per item, in item order: the label the list shows, the limits of
// the value and the register it drives.
struct dac_change_row {
  const char* label;
  uint16_t upper;
  uint16_t lower;
  uint16_t dac_register;
};

constexpr dac_change_row dac_change_table[DAC_CHANGE_ITEMS] = {
    {" H.position        ", 255, 0, DAC_H_POSITION},
    {" V.size            ", 255, 0, DAC_V_SIZE},
    {" Parallelogram     ", 255, 0, DAC_PARALLELOGRAM},
    {" Trapezoid         ", 255, 0, DAC_TRAPEZOID},
    {" V.pcc             ", 255, 0, DAC_V_PCC},
    {" V.position        ", 255, 0, DAC_V_POSITION},
    {" V.lin (C)         ", 255, 0, DAC_V_LIN_C},
    {" V.lin (S)         ", 255, 0, DAC_V_LIN_S},
    {" H.SIZE            ", 255, 0, DAC_H_SIZE},
    {" H +B ctrl         ", 255, 0, DAC_H_OUTB},
    {" Volume            ", 255, 0, DAC_VOLUME},
    {" Brightness        ", 255, 0, DAC_BRIGHTNESS},
    {" V.pcc balance     ", 255, 0, DAC_V_PCC_BALANCE},
    {" H.drive duty      ", 255, 0, DAC_H_DRIVE_DUTY},
    {" ABL               ", 255, 0, DAC_ABL},
    {" TILT\t\t        ", 255, 0, DAC_TILT},
    {" Hmoire            ", 255, 0, DAC_H_MOIRE},
    {" Vmoire            ", 255, 0, DAC_V_MOIRE},
    {" R low light\t\t", 255, 0, DAC_R_LOW_LIGHT},
    {" G low light       ", 255, 0, DAC_G_LOW_LIGHT},
    {" B low light       ", 255, 0, DAC_B_LOW_LIGHT},
    {" Contrast          ", 255, 0, DAC_CONTRAST},
    {" NO conector       ", 255, 0, DAC_NO_CONNECTOR},
    {" R sub contrast    ", 255, 0, DAC_R_SUB_CONTRAST},
    {" G sub contrast    ", 255, 0, DAC_G_SUB_CONTRAST},
    {" B sub contrast    ", 255, 0, DAC_B_SUB_CONTRAST},
};

// The PC keys of the key screen and the front-panel keys they press.
struct front_key {
  int16_t pc_key;
  uint16_t monitor_key;
};

constexpr front_key front_keys[] = {
    {KEY_ESC, FRONT_KEY_1},
    {KEY_DOWN, FRONT_KEY_DOWN},
    {KEY_UP, FRONT_KEY_UP},
    {KEY_RETURN, FRONT_KEY_2},
};

// Command classes of the raw command entry, by code: writes with a
// parameter and data below CMD_FIRST_READ, reads below CMD_FIRST_ACTION,
// actions without parameter or data from there; CMD_ENTRY_END leaves.
constexpr uint16_t CMD_FIRST_READ = 0x40;
constexpr uint16_t CMD_FIRST_ACTION = 0xF0;
constexpr uint16_t CMD_ENTRY_END = 0xFF;

}  // namespace

constinit menu_rec dac_change_menu_rec = menu_from_rows<menu_rec, DAC_CHANGE_ITEMS>(
    "<< P4N Series ADJUST PROGRAM  DAC CHANGE MENU >> ( e:exit ) <Ver0.5>", dac_change_table);

namespace {

// One editing key on an item: the step it means, unless the limit flags
// refuse it, then the value is sent.
void dac_change_adjust(int16_t item, int16_t k) {
  const dac_change_row& row = dac_change_table[item];
  uint16_t v = static_cast<uint16_t>(dac_change_menu_rec.int_value[item]);
  dac_change_menu_rec.int_value[item] = static_cast<int16_t>(limited_step(v, k, row.lower, row.upper));
  dac_change_apply(item);
}

// The hexadecimal answer to one question of the command entry, asked
// again until it holds a number.
unsigned long entry_answer(const char* prompt) {
  for (;;) {
    term_puts(prompt);
    unsigned long v = 0;
    if (hex_answer_get(&v) == HEX_NUMBER) return v;
  }
}

}  // namespace

void special_service_menu() {
  // "x" and "X", which the menu does not list, open the raw command entry.
  static const menu_choice choices[] = {
      {'x', false, command_entry_screen}, {'X', false, command_entry_screen}, {'1', true, time_set},
      {'2', true, dac_change_menu},       {'3', true, key_move_screen},
  };
  choice_menu_run("<< SPECIAL SERVICE MENU >>\n"
                  "\n"
                  "1:TIME SET\n"
                  "2:DAC CHANGE\n"
                  "3:KEY\n"
                  "\n"
                  "What data, do you want to change ( 1 - 3  ,  e:exit ) ? -> ",
                  choices);
}

void time_set() {}

void dac_change_menu() {
  menu_rec* m = &dac_change_menu_rec;
  scr_clear();
  menu_registers_read(m, dac_change_table, CMD_DAC_READ);
  scr_locate(2, 24);
  term_puts("  These data are not memoried .");
  // The limit flags keep what the last adjusting screen left until the
  // first value is sent here. Only 'e' leaves: 'q' starts editing like any
  // other key.
  value_list_run(m, dac_change_adjust, false);
  scr_clear();
  scr_normal();
}

void dac_change_apply(int16_t item) {
  // Live only: the EEPROM keeps what it had.
  const dac_change_row& row = dac_change_table[item];
  limited_apply(&dac_change_menu_rec, item, row.lower, row.upper, CMD_DAC_WRITE, row.dac_register);
}

void key_move_screen() {
  scr_clear();
  term_puts("<<  KEY MOVE  >>\n"
            "\n"
            "      [1] key ... ESC\n"
            "    [Down]key ... cursor(Down)\n"
            "    [ Up ]key ... cursor(Up)\n"
            "      [2] key ... CR\n"
            "\n"
            "    (  End )\n");
  int16_t pushes = 0;
  for (;;) {
    int16_t k = static_cast<int16_t>(key_get() & 0xFF);
    if (k == 'E' || k == 'e') return;
    for (const front_key& f : front_keys) {
      if (k != f.pc_key) continue;
      writedata(CMD_KEY_PUSH, f.monitor_key, 0);
      eeprom_shadow_forget();
      if (f.monitor_key == FRONT_KEY_1) {
        pushes++;
        term_printf("1 key push=%d \n", pushes);
      }
    }
    link_backoff(100);
  }
}

namespace {

// A command typed in by hand, with --verify: after an EEPROM write the
// whole EEPROM is checked as after any store; after a command whose effect
// on the EEPROM the program cannot know (a preset store, an action) the
// EEPROM is taken as it then reads, so that a later check does not undo it.
void eeprom_after_command(uint16_t command) {
  if (link_write_check_for(command))
    eeprom_settle();
  else if (command == CMD_KEY_PUSH)
    eeprom_shadow_forget();
  else if (command != CMD_DAC_WRITE)
    eeprom_take_as_is(0, EE_SIZE - 1);
}

}  // namespace

void command_entry_screen() {
  for (;;) {
    scr_clear();
    uint16_t command = static_cast<uint16_t>(entry_answer("Command No. -> 0x") & 0xFF);
    if (command == CMD_ENTRY_END) return;
    if (command >= CMD_FIRST_ACTION) {
      writedata(command, 0, 0);
      eeprom_after_command(command);
      continue;
    }
    uint16_t parameter = static_cast<uint16_t>(entry_answer("Command Parameter -> 0x") & 0xFF);
    if (command >= CMD_FIRST_READ) {
      uint16_t value = 0;
      readdata(command, parameter, &value);
      term_printf("read data = %4x", static_cast<unsigned>(value));
      line_skip();
      continue;
    }
    uint16_t data = static_cast<uint16_t>(entry_answer("Data -> 0x") & 0xFFFF);
    writedata(command, parameter, data);
    eeprom_after_command(command);
  }
}
