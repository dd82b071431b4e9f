// VSR adjustment: the operator picks one of the four interpolation timings,
// feeds it from the signal generator, adjusts the seven deflection
// registers live at that timing, and on 'e' the measured period counts and
// the seven values go into the timing's 12-byte EEPROM block.
#include "p4nadj.h"

namespace {

constexpr int16_t INTP_ROWS = 7;
constexpr int16_t INTP_ITEMS = 8;  // the seven rows and a blank one

// One row of the INTP menu: its label, the live register behind it and
// where its byte goes in the timing's EEPROM block.
struct intp_row {
  const char* label;
  uint16_t dac_register;
  uint16_t block_offset;
};

constexpr intp_row intp_row_table[INTP_ROWS] = {
    {"H.OUTB      ", DAC_H_OUTB, INTP_H_OUTB},
    {"V.LIN(S)    ", DAC_V_LIN_S, INTP_V_LIN_S},
    {"V.LIN(C)    ", DAC_V_LIN_C, INTP_V_LIN_C},
    {"H.POSITION  ", DAC_H_POSITION, INTP_H_POSITION},
    {"H.SIZE      ", DAC_H_SIZE, INTP_H_SIZE},
    {"V.SIZE      ", DAC_V_SIZE, INTP_V_SIZE},
    {"V.PCC       ", DAC_V_PCC, INTP_V_PCC},
};

// The title fills its 70-byte field exactly; the menu shows it whole.
constexpr menu_rec intp_menu_init() {
  menu_rec m = menu_from_rows<menu_rec, INTP_ITEMS>(
      "<< P4N Series ADJUST PROGRAM INTP MENU >> ( e:exit , q:quit ) <Ver0.5>", intp_row_table);
  // The blank row fills the layout to four rows per column.
  menu_text_set(m.label[INTP_ROWS], "            ");
  return m;
}

}  // namespace

menu_rec vsr_menu_rec = {
    0,
    4,
    "<< P4N Series ADJUST PROGRAM VSR MENU  >>   ( e:exit )    <Ver0.5>",
    {"INTP[0]", "INTP[1]", "INTP[2]", "INTP[3]"},
    {},
    {},
};

constinit menu_rec intp_menu_rec = intp_menu_init();

namespace {

// A period count without bit 15, which is not part of it.
uint16_t count_read(uint16_t command) {
  uint16_t v = 0;
  readdata(command, 0, &v);
  return static_cast<uint16_t>(v & 0x7FFF);
}

uint16_t dac_read(uint16_t reg) {
  uint16_t v = 0;
  readdata(CMD_DAC_READ, reg, &v);
  return v;
}

// Both measured frequencies within ten per cent of timing t, the
// horizontal one tested first. 0: passed, 1: horizontal, 2: vertical.
int timing_fault(int16_t t, uint16_t h_count, uint16_t v_count) {
  if (!timing_matches(freq_from_h_count(h_count), intp_timing[t].fh_khz)) return 1;
  if (!timing_matches(freq_from_v_count(v_count), intp_timing[t].fv_hz)) return 2;
  return 0;
}

// One key on the row under the cursor. The key acts on the register as
// the monitor holds it now, read again, not on the value shown; the
// result, clamped to 0 to 255, is sent (also when unchanged) and shown.
void intp_step(int16_t row, int16_t key) {
  menu_rec* m = &intp_menu_rec;
  if (row < 0 || row >= INTP_ROWS) {
    // The blank row drives no register: only repainted.
    menu_redraw_item(m, 1, 0);
    return;
  }
  const intp_row& r = intp_row_table[row];
  unsigned v = dac_read(r.dac_register);
  if (key == KEY_UP || key == KEY_RIGHT)
    v = v >= 255 ? 255 : v + 1;
  else if (key == KEY_DOWN || key == KEY_LEFT)
    v = v == 0 ? 0 : v - 1;
  else if (key == 'I' || key == 'i')
    v = v >= 255 - 16 ? 255 : v + 16;
  else if (key == 'D' || key == 'd')
    v = v <= 16 ? 0 : v - 16;
  if (v > 255) v = 255;
  writedata(CMD_DAC_WRITE, r.dac_register, static_cast<uint16_t>(v));
  m->int_value[row] = static_cast<int16_t>(v);
  menu_redraw_item(m, 1, 0);
}

void intp_store(int16_t t, uint16_t h_count, uint16_t v_count) {
  intp_write(t, INTP_FH_COUNT, MASK_WORD, h_count);
  intp_write(t, INTP_FV_COUNT, MASK_WORD, v_count);
  for (int16_t i = 0; i < INTP_ROWS; i++)
    intp_write(t, intp_row_table[i].block_offset, MASK_BYTE, static_cast<uint16_t>(intp_menu_rec.int_value[i]));
  eeprom_settle();
}

}  // namespace

void vsr_menu() { point_menu_run(&vsr_menu_rec, intp_adjust); }

bool intp_timing_prompt(int16_t timing) {
  const intp_timing_rec& nominal = intp_timing[timing];
  term_printf("fH=(%8.2fkHz)  fV=(%4.1fHz) \n", static_cast<double>(nominal.fh_khz),
              static_cast<double>(nominal.fv_hz));
  uint16_t h = 0, v = 0;
  timing_input_measure(CMD_FH_COUNT, CMD_FV_COUNT, link_backoff, &h, &v);
  int fault = timing_fault(timing, h, v);
  if (fault == 0) return true;
  term_puts(fault == 1 ? "<< WARNING !! >>  Horiz. sync Error !! \n" : "<< WARNING !! >>  Vert. sync Error !! \n");
  line_skip();
  return false;
}

bool vsr_timing_check(int16_t timing) {
  uint16_t h = count_read(CMD_FH_COUNT);
  uint16_t v = count_read(CMD_FV_COUNT);
  return timing_fault(timing, h, v) == 0;
}

void intp_adjust(int16_t timing) {
  if (timing < 0 || timing > 3) return;
  scr_clear();
  if (!intp_timing_prompt(timing)) return;

  menu_rec* m = &intp_menu_rec;
  scr_clear();
  // These counts are the ones stored, not those of the check at 'e'.
  uint16_t h_count = count_read(CMD_FH_COUNT);
  uint16_t v_count = count_read(CMD_FV_COUNT);
  menu_registers_read(m, intp_row_table, CMD_DAC_READ);
  if (!point_adjust_run(m, intp_step)) return;

  if (!vsr_timing_check(timing)) {
    // On a line of its own below the menu, not over the row under the bar.
    scr_locate(1, 22);
    term_puts("<< WARNING !! >>   It's not VSR timing !! \n");
    line_skip();
    return;
  }
  intp_store(timing, h_count, v_count);
}
