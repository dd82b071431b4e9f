// Helpers shared by the kq5adj procedures: the timing file, the frequency
// measurement and its match rule, and paged EEPROM word access.
#include <cstdio>

#include "kq5adj.h"
#include "platform/dos_file.h"

intp_timing_rec intp_timing[4];
int16_t limit_hi_flag;
int16_t limit_lo_flag;

bool intp_timings_read() {
  FILE* fp = dos_open_read("vsrintp.dat");
  if (!fp) return false;
  float v[8];
  int got = 0;
  while (got < 8 && std::fscanf(fp, "%f", &v[got]) == 1) got++;
  std::fclose(fp);
  // An incomplete file is treated like a missing one: its missing entries
  // would have no defined value.
  if (got < 8) return false;
  for (int i = 0; i < 4; i++) {
    intp_timing[i].fh_khz = v[2 * i];
    intp_timing[i].fv_hz = v[2 * i + 1];
  }
  return true;
}

float freq_from_h_count(uint16_t count) {
  int16_t c = static_cast<int16_t>(count);
  return c == 0 ? 0.0f : static_cast<float>(100000.0 / c);
}

float freq_from_v_count(uint16_t count) {
  int16_t c = static_cast<int16_t>(count);
  return c == 0 ? 0.0f : static_cast<float>(1000000.0 / c);
}

void timing_input_measure(uint16_t* h_count, uint16_t* v_count) {
  term_puts("Please input 'THIS' timing . Then HIT RETURN key !!");
  line_skip();
  readdata(CMD_FH_COUNT, 0, h_count);
  delay_loop(10);
  readdata(CMD_FV_COUNT, 0, v_count);
  delay_loop(10);
}

bool intp_point_open(int16_t point) {
  scr_clear();
  if (!intp_timings_read()) {
    term_puts("make [VSRINTP.DAT] !!!\n");
    return false;
  }
  scr_clear();
  term_printf(" %d fH=(%8.2fkHz)  fV=(%4.1fHz) \n", point + 1, static_cast<double>(intp_timing[point].fh_khz),
              static_cast<double>(intp_timing[point].fv_hz));
  return true;
}

bool timing_matches(double measured, double reference) {
  const double hi = 1.1;
  const double lo = 0.9;
  return reference * lo <= measured && measured <= reference * hi;
}

int16_t value_list_edit(menu_rec* menu, bool* edited, void (*adjust)(int16_t item, int16_t key)) {
  for (;;) {
    int16_t k = key_get();
    if (*edited && k == KEY_RETURN) {
      menu_redraw_item(menu, 1, 0);
      int16_t key = menu_navigate(menu);
      scr_underline();
      menu_redraw_item(menu, 2, 0);
      return key;
    }
    scr_underline();
    adjust(menu->cursor, k);
    *edited = true;
    scr_underline();
    menu_redraw_item(menu, 2, 0);
  }
}

uint16_t ee_read_word(uint16_t address) {
  uint16_t word = 0;
  if (address < 0x100)
    readdata(CMD_EE_READ0, address, &word);
  else
    readdata(CMD_EE_READ1, address - 0x100, &word);
  return word;
}

void ee_write_word(uint16_t address, uint16_t word) {
  if (address < 0x100)
    writedata(CMD_EE_WRITE0, address, word);
  else
    writedata(CMD_EE_WRITE1, address - 0x100, word);
}
