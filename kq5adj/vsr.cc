// VSR adjustment: the operator picks one of the four interpolation points,
// feeds its timing, and the 13 deflection settings are adjusted live at
// that timing; on 'e' the measured periods and the settings go into the
// point's INTP record (commands 0x01 to 0x04 and EEPROM words).
#include "kq5_map.h"
#include "kq5adj.h"

menu_rec vsr_menu_rec = {
    0,
    4,
    "<< KQ5 ADJUST PROGRAM    VSR MENU  >>     ( e:exit )      <Ver9.2>",
    {"INTP[0]", "INTP[1]", "INTP[2]", "INTP[3]"},
    {},
    {},
};

menu_rec intp_menu_rec = {
    0,
    14,
    "<< KQ5 ADJUST PROGRAM   INTP MENU  >> ( e:exit , q:quit ) <Ver9.2>",
    {
        "H.OSC       ", "H.DRIVE  +B ", "H.OUT +B    ", "H.CENTER    ", "H.SIZE      ",
        "H.POSI      ", "H.DAF GAIN  ", "V.OSC       ", "V.SIZE      ", "V.POSI      ",
        "V.PCC       ", "V.LIN(S)    ", "V.DAF GAIN  ", "",
    },
    {},
    {},
};

namespace {

enum intp_item_index : int16_t {
  IT_HOSC,
  IT_HDRIVE,
  IT_HOUT,
  IT_HCENTER,
  IT_HSIZE,
  IT_HPOSI,
  IT_HDAF_GAIN,
  IT_VOSC,
  IT_VSIZE,
  IT_VPOSI,
  IT_VPCC,
  IT_VLIN,
  IT_VDAF_GAIN,
  IT_EMPTY,
};

// The registers behind each setting. A 16-bit setting spans two registers,
// high byte first; an 8-bit one has lo_reg < 0.
struct intp_item {
  int16_t hi_reg;
  int16_t lo_reg;
};

const intp_item intp_item_table[13] = {
    {DAC_H_OSC_MSB, DAC_H_OSC_LSB},    // H.OSC
    {DAC_H_DRIVE, -1},                 // H.DRIVE +B
    {DAC_H_OUT, -1},                   // H.OUT +B
    {DAC_H_CENTER, -1},                // H.CENTER
    {DAC_H_SIZE, -1},                  // H.SIZE
    {DAC_H_POSI_MSB, DAC_H_POSI_LSB},  // H.POSI
    {DAC_H_DAF_GAIN, -1},              // H.DAF GAIN
    {DAC_V_OSC, -1},                   // V.OSC
    {DAC_V_SIZE_MSB, DAC_V_SIZE_LSB},  // V.SIZE
    {DAC_V_POSI, -1},                  // V.POSI
    {DAC_V_PCC, -1},                   // V.PCC
    {DAC_V_LIN_S, -1},                 // V.LIN(S)
    {DAC_V_DAF_GAIN, -1},              // V.DAF GAIN
};

uint16_t dac_read(int16_t reg) {
  uint16_t v = 0;
  readdata(CMD_DAC_READ, static_cast<uint16_t>(reg), &v);
  return v;
}

// A setting's current value as the monitor holds it. The registers are
// 8 bits wide; a 16-bit setting is formed from the two bytes.
uint16_t intp_item_read(int16_t item) {
  const intp_item& it = intp_item_table[item];
  uint16_t hi = dac_read(it.hi_reg);
  if (it.lo_reg < 0) return hi;
  uint16_t lo = dac_read(it.lo_reg);
  return static_cast<uint16_t>(((hi & 0xFF) << 8) | (lo & 0xFF));
}

void intp_item_write(int16_t item, uint16_t v) {
  const intp_item& it = intp_item_table[item];
  if (it.lo_reg < 0) {
    writedata(CMD_DAC_WRITE, static_cast<uint16_t>(it.hi_reg), v);
  } else {
    writedata(CMD_DAC_WRITE, static_cast<uint16_t>(it.hi_reg), static_cast<uint16_t>(v >> 8));
    writedata(CMD_DAC_WRITE, static_cast<uint16_t>(it.lo_reg), static_cast<uint16_t>(v & 0xFF));
  }
}

bool is_cursor_key(int16_t k) {
  return k == KEY_UP || k == KEY_DOWN || k == KEY_LEFT || k == KEY_RIGHT;
}

// One accepted editing key on the item at the cursor. Every step starts
// from the monitor's register, read again, not from the value shown.
void intp_step(int16_t item, int16_t k) {
  menu_rec* m = &intp_menu_rec;
  bool up = k == KEY_UP || k == KEY_RIGHT;
  bool down = k == KEY_DOWN || k == KEY_LEFT;
  bool big_up = k == 'I' || k == 'i';
  bool big_down = k == 'D' || k == 'd';
  if (!up && !down && !big_up && !big_down) return;  // accepted, nothing to do
  if (item < 0 || item >= IT_EMPTY) {
    // The empty last item: nothing to change, only repainted.
    if (is_cursor_key(k)) menu_redraw_item(m, 1, 0);
    return;
  }
  bool wide = intp_item_table[item].lo_reg >= 0;
  if (!wide && (big_up || big_down)) {
    menu_redraw_item(m, 1, 0);
    return;
  }
  uint16_t v;
  if (wide) {
    uint16_t cur = intp_item_read(item);
    if (up)
      v = cur >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(cur + 1);
    else if (down)
      v = cur == 0 ? 0 : static_cast<uint16_t>(cur - 1);
    else if (big_up)
      v = cur > 0xFEFF ? 0xFFFF : static_cast<uint16_t>(cur + 0x100);
    else
      v = cur < 0x100 ? 0 : static_cast<uint16_t>(cur - 0x100);
  } else {
    // An 8-bit register that reads back out of range is brought into
    // 0..255 by the step, so only a byte ever goes to the register.
    int cur = static_cast<int16_t>(intp_item_read(item));
    int n;
    if (up)
      n = cur >= 255 ? 255 : cur + 1;
    else
      n = cur <= 0 ? 0 : cur - 1;
    if (n > 255) n = 255;
    v = static_cast<uint16_t>(n);
  }
  intp_item_write(item, v);
  m->int_value[item] = static_cast<int16_t>(v);
  menu_redraw_item(m, 1, 0);
}

// The byte an 8-bit setting contributes to a stored word.
uint16_t byte_of(int16_t item) {
  int v = intp_menu_rec.int_value[item];
  if (v >= 255) return 255;
  if (v <= 0) return 0;
  return static_cast<uint16_t>(v);
}

uint16_t word_of(int16_t item) { return static_cast<uint16_t>(intp_menu_rec.int_value[item]); }

uint16_t pair(uint16_t hi, uint16_t lo) { return static_cast<uint16_t>((hi << 8) | lo); }

// 0.9 x reference <= measured <= 1.1 x reference, counts as signed 16-bit.
bool counts_match(uint16_t measured, uint16_t reference) {
  return timing_matches(static_cast<int16_t>(measured), static_cast<int16_t>(reference));
}

void intp_store(int16_t point) {
  uint16_t ch3 = 0, cv3 = 0;
  readdata(CMD_FH_COUNT, 0, &ch3);
  readdata(CMD_FV_COUNT, 0, &cv3);
  uint16_t p = static_cast<uint16_t>(point);
  // The monitor keeps what the point commands carry in the point's record.
  eeprom_expect(ee_intp_word(point, EE_INTP_FH_COUNT), ch3);
  eeprom_expect(ee_intp_word(point, EE_INTP_H_OSC), word_of(IT_HOSC));
  eeprom_expect(ee_intp_word(point, EE_INTP_H_OUT_DRIVE),
                pair(byte_of(IT_HOUT) & 0xFF, byte_of(IT_HDRIVE) & 0xFF));
  writedata(CMD_INTP_FH, p, ch3);
  writedata(CMD_INTP_HOSC, p, word_of(IT_HOSC));
  writedata(CMD_INTP_HDRIVE, p, byte_of(IT_HDRIVE));
  writedata(CMD_INTP_HOUT, p, byte_of(IT_HOUT));
  ee_write_word(ee_intp_word(point, EE_INTP_FV_COUNT), cv3);
  ee_write_word(ee_intp_word(point, EE_INTP_H_POSI), word_of(IT_HPOSI));
  ee_write_word(ee_intp_word(point, EE_INTP_DAF_GAIN), pair(byte_of(IT_HDAF_GAIN), byte_of(IT_VDAF_GAIN)));
  ee_write_word(ee_intp_word(point, EE_INTP_V_SIZE), word_of(IT_VSIZE));
  ee_write_word(ee_intp_word(point, EE_INTP_V_LIN_V_POSI), pair(byte_of(IT_VLIN), byte_of(IT_VPOSI)));
  uint16_t w = ee_read_word(ee_intp_word(point, EE_INTP_V_OSC));
  ee_write_word(ee_intp_word(point, EE_INTP_V_OSC), static_cast<uint16_t>((w & 0xFF00) | byte_of(IT_VOSC)));
  w = ee_read_word(ee_intp_word(point, EE_INTP_H_SIZE));
  ee_write_word(ee_intp_word(point, EE_INTP_H_SIZE), static_cast<uint16_t>((w & 0xFF00) | byte_of(IT_HSIZE)));
  ee_write_word(ee_intp_word(point, EE_INTP_V_PCC_H_CENTER), pair(byte_of(IT_VPCC), byte_of(IT_HCENTER)));
  eeprom_settle();
}

}  // namespace

void vsr_menu() { point_menu_run(&vsr_menu_rec, vsr_point_adjust); }

void vsr_point_adjust(int16_t point) {
  if (point < 0 || point > 3) return;
  if (!intp_point_open(point)) return;
  const intp_timing_rec& t = intp_timing[point];
  uint16_t ch1 = 0, cv1 = 0;
  timing_input_measure(&ch1, &cv1);
  float fh = freq_from_h_count(ch1);
  float fv = freq_from_v_count(cv1);
  if (!timing_matches(fh, t.fh_khz)) {
    term_printf("<< WARNING !! >>   No HORIZONTAL sync  input fH=%8.2fkHz \n", static_cast<double>(fh));
    line_skip();
    return;
  }
  if (!timing_matches(fv, t.fv_hz)) {
    term_printf("<< WARNING !! >>   No VERTICAL sync  input fv=%4.1fHz \n", static_cast<double>(fv));
    line_skip();
    return;
  }

  menu_rec* m = &intp_menu_rec;
  scr_clear();
  for (int16_t i = 0; i < IT_EMPTY; i++) m->int_value[i] = static_cast<int16_t>(intp_item_read(i));
  if (!point_adjust_run(m, intp_step)) return;

  // The timing must still be the one measured when the menu was built.
  uint16_t ch2 = 0, cv2 = 0;
  readdata(CMD_FH_COUNT, 0, &ch2);
  readdata(CMD_FV_COUNT, 0, &cv2);
  if (!counts_match(ch1, ch2) || !counts_match(cv1, cv2)) {
    scr_clear();
    term_puts("<< WARNING !! >>   It's not VSR timing !! \n");
    line_skip();
    return;
  }
  intp_store(point);
}
