// H.OSC free-run adjustment: at the timing of one interpolation point the
// monitor is told to find its H.OSC free-run value itself; the result and
// the measured horizontal period are stored as the point's H.OSC and fH
// count.
#include "kq5_map.h"
#include "kq5adj.h"

void hosc_freerun_menu() { point_menu_run(&vsr_menu_rec, hosc_freerun_adjust); }

void hosc_freerun_adjust(int16_t point) {
  if (point < 0 || point > 3) return;
  if (!intp_point_open(point)) return;
  const intp_timing_rec& t = intp_timing[point];
  uint16_t ch = 0, cv = 0;
  timing_input_measure(&ch, &cv);
  if (!timing_matches(freq_from_h_count(ch), t.fh_khz)) {
    term_puts("<< WARNING !! >>   No HORIZONTAL sync \n");
    line_skip();
    return;
  }
  if (!timing_matches(freq_from_v_count(cv), t.fv_hz)) {
    term_puts("<< WARNING !! >>   No VERTICAL sync \n");
    line_skip();
    return;
  }

  // From here on there is no way back: the monitor has started its search
  // and the result is stored after the operator's Return.
  writedata(CMD_HOSC_FREERUN, 0, 0);
  term_puts("If picture was stopped , HIT RETURN key !!");
  line_skip();

  uint16_t hi = 0, lo = 0;
  readdata(CMD_DAC_READ, DAC_H_OSC_MSB, &hi);
  readdata(CMD_DAC_READ, DAC_H_OSC_LSB, &lo);
  uint16_t hosc = static_cast<uint16_t>(((hi & 0xFF) << 8) | (lo & 0xFF));
  term_printf("hosc_dac %4x\n", hosc);
  eeprom_expect(ee_intp_word(point, EE_INTP_FH_COUNT), ch);
  eeprom_expect(ee_intp_word(point, EE_INTP_H_OSC), hosc);
  writedata(CMD_INTP_FH, static_cast<uint16_t>(point), ch);
  writedata(CMD_INTP_HOSC, static_cast<uint16_t>(point), hosc);
  eeprom_settle();
}
