// H.OSC free-run adjustment: at the timing of one interpolation point the
// monitor is told to find its H.OSC free-run value itself; the result and
// the measured horizontal period are stored as the point's H.OSC and fH
// count.
#include "kq5adj.h"

void hosc_freerun_menu() {
  menu_rec* m = &vsr_menu_rec;
  if (m->cursor < 0 || m->cursor >= m->count) m->cursor = 0;
  for (;;) {
    scr_clear();
    int16_t key = menu_draw(m, 0, 0);
    if (key == KEY_ESC || key == 'E' || key == 'e') return;
    scr_normal();
    scr_cursor_on();
    scr_clear();
    if (m->cursor >= 0 && m->cursor <= 3) hosc_freerun_adjust(m->cursor);
  }
}

void hosc_freerun_adjust(int16_t point) {
  if (point < 0 || point > 3) return;
  scr_clear();
  if (!intp_timings_read()) {
    term_puts("make [VSRINTP.DAT] !!!\n");
    return;
  }
  const intp_timing_rec& t = intp_timing[point];
  scr_clear();
  term_printf(" %d fH=(%8.2fkHz)  fV=(%4.1fHz) \n", point + 1, static_cast<double>(t.fh_khz),
              static_cast<double>(t.fv_hz));
  term_puts("Please input 'THIS' timing . Then HIT RETURN key !!");
  line_skip();

  uint16_t ch = 0, cv = 0;
  readdata(CMD_FH_COUNT, 0, &ch);
  delay_loop(10);
  readdata(CMD_FV_COUNT, 0, &cv);
  delay_loop(10);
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
  readdata(CMD_DAC_READ, 0x11, &hi);
  readdata(CMD_DAC_READ, 0x10, &lo);
  uint16_t hosc = static_cast<uint16_t>(((hi & 0xFF) << 8) | (lo & 0xFF));
  term_printf("hosc_dac %4x\n", hosc);
  writedata(CMD_INTP_FH, static_cast<uint16_t>(point), ch);
  writedata(CMD_INTP_HOSC, static_cast<uint16_t>(point), hosc);
}
