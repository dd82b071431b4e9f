// V.OSC adjustment: the vertical oscillator is set by eye at INTP[1]
// ("VSR2") and INTP[3] ("VSR4"); on leaving, INTP[0] and INTP[2] get the
// values on the straight line through those two over vertical frequency.
#include "kq5_map.h"
#include "kq5adj.h"

// The point menu keeps its cursor for the run; it is not remembered in
// menuptr.usp.
menu_rec vosc_point_menu_rec = {
    0, 2, "<< KQ5 ADJUST PROGRAM    V.OSC MENU  >>     ( e:exit )      <Ver9.2>", {"VSR2", "VSR4"}, {}, {}};
menu_rec vosc_adjust_menu_rec = {
    0, 2, "<< KQ5 ADJUST PROGRAM    V.OSC MENU  >>     ( e:exit )      <Ver9.2>", {"V.OSC", ""}, {}, {}};

void vosc_menu() {
  for (;;) {
    scr_clear();
    int16_t key = menu_draw(&vosc_point_menu_rec, 0, 0);
    if (key == KEY_ESC || key == 'E' || key == 'e') {
      // Every way out spreads the two adjusted points over the others.
      vosc_interpolate();
      return;
    }
    scr_normal();
    scr_cursor_on();
    scr_clear();
    if (vosc_point_menu_rec.cursor == 0)
      vosc_adjust(1);
    else if (vosc_point_menu_rec.cursor == 1)
      vosc_adjust(3);
  }
}

void vosc_adjust(int16_t point) {
  scr_clear();
  const intp_timing_rec& ref = intp_timing[point & 3];
  term_printf("fH=(%8.2fkHz)  fV=(%4.1fHz) \n", static_cast<double>(ref.fh_khz), static_cast<double>(ref.fv_hz));
  uint16_t ch = 0;
  uint16_t cv = 0;
  timing_input_measure(&ch, &cv);
  if (!timing_matches(freq_from_h_count(ch), ref.fh_khz)) {
    term_puts("<< WARNING !! >>  Horiz. sync Error !! \n");
    line_skip();
    return;
  }
  if (!timing_matches(freq_from_v_count(cv), ref.fv_hz)) {
    term_puts("<< WARNING !! >>  Vert. sync Error !! \n");
    line_skip();
    return;
  }

  menu_rec* menu = &vosc_adjust_menu_rec;
  uint16_t reg = 0;
  readdata(CMD_DAC_READ, DAC_V_OSC, &reg);
  menu->int_value[0] = static_cast<int16_t>(reg);
  scr_clear();
  scr_normal();
  scr_cursor_on();

  int16_t key = menu_draw(menu, 1, 0);
  bool touched = false;
  for (;;) {
    if (touched) key = menu_navigate(menu);
    if (key == 'e' || key == 'E') break;
    for (;;) {
      int16_t k = key_get();
      if (k == KEY_ESC) break;
      if (k == KEY_RETURN && touched) break;
      touched = true;
      scr_underline();
      if (k == KEY_UP || k == KEY_RIGHT || k == KEY_DOWN || k == KEY_LEFT) {
        // Each step starts from the register as the monitor holds it.
        readdata(CMD_DAC_READ, DAC_V_OSC, &reg);
        int16_t v = static_cast<int16_t>(reg);
        if (k == KEY_UP || k == KEY_RIGHT)
          v = v > 254 ? 255 : static_cast<int16_t>(v + 1);
        else
          v = v < 1 ? 0 : static_cast<int16_t>(v - 1);
        writedata(CMD_DAC_WRITE, DAC_V_OSC, static_cast<uint16_t>(v));
        menu->int_value[0] = v;
      }
      menu_redraw_item(menu, 1, 0);
    }
  }

  // Store: the register's value into the low byte of the point's word.
  readdata(CMD_DAC_READ, DAC_V_OSC, &reg);
  uint16_t word = ee_read_word(ee_intp_word(point, EE_INTP_V_OSC));
  word = static_cast<uint16_t>((word & 0xFF00) | (reg & 0xFF));
  ee_write_word(ee_intp_word(point, EE_INTP_V_OSC), word);
  eeprom_settle();
}

void vosc_interpolate() {
  float x[4];
  float y[4];
  uint16_t w[4];
  for (int p = 0; p < 4; p++) {
    x[p] = static_cast<float>(ee_read_word(ee_intp_word(p, EE_INTP_FV_COUNT)));
    w[p] = ee_read_word(ee_intp_word(p, EE_INTP_V_OSC));
    y[p] = static_cast<float>(w[p] & 0xFF);
  }
  // The line through (1/X1, Y1) and (1/X3, Y3) taken at 1/X0 and 1/X2:
  // numerators in single precision, left to right; denominators, quotient
  // and sum in double precision; results held as floats.
  double d = static_cast<double>(x[1] - x[3]);
  bool defined[4] = {x[0] != 0.0f && d != 0.0, true, x[2] != 0.0f && d != 0.0, true};
  if (defined[0]) {
    float num = (y[1] - y[3]) * (x[0] - x[1]) * x[3];
    y[0] = static_cast<float>(static_cast<double>(y[1]) + static_cast<double>(num) / (static_cast<double>(x[0]) * d));
  }
  if (defined[2]) {
    float num = (y[1] - y[3]) * (x[2] - x[3]) * x[1];
    y[2] = static_cast<float>(static_cast<double>(y[3]) + static_cast<double>(num) / (static_cast<double>(x[2]) * d));
  }

  for (int p = 0; p < 4; p++) {
    // A point the line cannot reach (its fV count or the two adjusted
    // points' counts not yet stored) keeps its word as it is.
    if (!defined[p]) continue;
    float v = y[p];
    // Only the low byte is V.OSC: the value is held within 0..255.
    if (v > 255.0f) v = 255.0f;
    if (v < 0.0f) v = 0.0f;
    uint16_t byte = static_cast<uint16_t>(static_cast<int>(v));
    ee_write_word(ee_intp_word(p, EE_INTP_V_OSC), static_cast<uint16_t>((w[p] & 0xFF00) | byte));
  }
  eeprom_settle();

  if (!defined[0] || !defined[2]) {
    scr_normal();
    scr_cursor_on();
    scr_clear();
    term_printf("<< WARNING !! >>  V.OSC interpolation impossible !!%s%s unchanged \n", defined[0] ? "" : " INTP[0]",
                defined[2] ? "" : " INTP[2]");
    line_skip();
  }
}
