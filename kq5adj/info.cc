// The information service (a snapshot of everything the monitor reports,
// repeated on Return) and the version and error screen. Both only read
// from the monitor and print line after line on the screen the main menu
// has just cleared.
#include <cstdint>

#include "kq5adj/kq5_map.h"
#include "kq5adj/kq5adj.h"
#include "link/commands_kq5.h"

namespace {

uint16_t read_word(uint16_t command, uint16_t parameter) {
  uint16_t value = 0;
  readdata(command, parameter, &value);
  return value;
}

uint16_t read_register(uint16_t reg) { return read_word(CMD_DAC_READ, reg); }

// Two registers holding one 16-bit value, high byte first.
uint16_t register_pair(uint16_t high, uint16_t low) {
  return static_cast<uint16_t>((static_cast<unsigned>(high) << 8) | low);
}

// A period count taken as unsigned; no signal (count 0) gives 0.0.
double count_freq(double scale, uint16_t count) { return count == 0 ? 0.0 : scale / count; }

// The "[D]" column shows the count as a signed 16-bit number.
int signed_count(uint16_t count) { return static_cast<int16_t>(count); }

unsigned hex(uint16_t v) { return v; }

}  // namespace

void info_display() {
  term_printf("debug information display\n");
  term_printf("\n");

  uint16_t fh_count = read_word(CMD_FH_COUNT, 0);
  uint16_t fv_count = read_word(CMD_FV_COUNT, 0);
  uint16_t hosc_count = read_word(CMD_HOSC_COUNT, 0);
  uint16_t sync = read_word(CMD_SYNC_STATUS, 0);

  uint16_t hosc_hi = read_register(DAC_H_OSC_MSB);
  uint16_t hosc_lo = read_register(DAC_H_OSC_LSB);
  uint16_t h_out = read_register(DAC_H_OUT);
  uint16_t h_drive = read_register(DAC_H_DRIVE);
  uint16_t v_osc = read_register(DAC_V_OSC);
  uint16_t h_size = read_register(DAC_H_SIZE);
  uint16_t h_posi_hi = read_register(DAC_H_POSI_MSB);
  uint16_t h_posi_lo = read_register(DAC_H_POSI_LSB);
  uint16_t h_cent = read_register(DAC_H_CENTER);
  uint16_t v_size_hi = read_register(DAC_V_SIZE_MSB);
  uint16_t v_size_lo = read_register(DAC_V_SIZE_LSB);
  uint16_t v_posi = read_register(DAC_V_POSI);
  uint16_t v_pcc = read_register(DAC_V_PCC);
  uint16_t center = read_register(DAC_V_PCC_CENTRE);
  uint16_t trapezoid = read_register(DAC_V_PCC_TRAPEZOID);
  uint16_t parallelogram = read_register(DAC_V_PCC_PARALLEL);
  uint16_t corner = read_register(DAC_V_PCC_CORNER);
  uint16_t balance = read_register(DAC_V_PCC_BALANCE);
  uint16_t v_lin = read_register(DAC_V_LIN_S);
  uint16_t h_daf_gain = read_register(DAC_H_DAF_GAIN);
  uint16_t h_daf_posi = read_register(DAC_H_DAF_POSI);
  uint16_t v_daf_gain = read_register(DAC_V_DAF_GAIN);
  uint16_t v_daf_posi = read_register(DAC_V_DAF_POSI);
  uint16_t g1 = read_register(DAC_G1);
  uint16_t g2 = read_register(DAC_G2);
  uint16_t abl = read_register(DAC_ABL);
  uint16_t contrast = read_register(DAC_CONTRAST);
  uint16_t brightness = read_register(DAC_BRIGHTNESS);
  uint16_t sub_r = read_register(DAC_SUBCONT_R);
  uint16_t sub_g = read_register(DAC_SUBCONT_G);
  uint16_t sub_b = read_register(DAC_SUBCONT_B);
  uint16_t low_r = read_register(DAC_LOW_LIGHT_R);
  uint16_t low_g = read_register(DAC_LOW_LIGHT_G);
  uint16_t low_b = read_register(DAC_LOW_LIGHT_B);
  uint16_t eht = read_register(DAC_EHT);

  uint16_t mode = read_word(CMD_MODE, 0);
  uint16_t power = read_word(CMD_ID_POWER, 1);

  uint16_t h_osc = register_pair(hosc_hi, hosc_lo);
  uint16_t h_posi = register_pair(h_posi_hi, h_posi_lo);
  uint16_t v_size = register_pair(v_size_hi, v_size_lo);

  term_printf("fH freq.     = %4.1fkHz COUNT %4d[D]    %4x[HEX]\n", count_freq(100000.0, fh_count),
              signed_count(fh_count), hex(fh_count));
  term_printf("fV freq.     = %4.1f Hz COUNT %4d[D]    %4x[HEX]\n", count_freq(1000000.0, fv_count),
              signed_count(fv_count), hex(fv_count));
  term_printf("H.OSC freq.  = %4.1fkHz COUNT %4d[D]    %4x[HEX]\n", count_freq(100000.0, hosc_count),
              signed_count(hosc_count), hex(hosc_count));

  const char* no_value = "                                 \n";  // 33 blanks
  term_printf("H.osc        = %4x[HEX]", hex(h_osc));
  term_printf("          V.osc        = %4x[HEX]\n", hex(v_osc));
  term_printf("H.drive +B   = %4x[HEX]", hex(h_drive));
  term_printf("          H.OUT +B     = %4x[HEX]\n", hex(h_out));
  term_printf("H.size       = %4x[HEX]", hex(h_size));
  term_printf("          V.size       = %4x[HEX]\n", hex(v_size));
  term_printf("H.posi       = %4x[HEX]", hex(h_posi));
  term_printf("          V.posi       = %4x[HEX]\n", hex(v_posi));
  term_printf("H.cent       = %4x[HEX]", hex(h_cent));
  term_puts(no_value);
  term_printf("V.pcc        = %4x[HEX]", hex(v_pcc));
  term_printf("          Center       = %4x[HEX]\n", hex(center));
  term_printf("Corner       = %4x[HEX]", hex(corner));
  term_printf("          Balance      = %4x[HEX]\n", hex(balance));
  term_printf("Trapezoid    = %4x[HEX]", hex(trapezoid));
  term_printf("          Parallelogram= %4x[HEX]\n", hex(parallelogram));
  term_printf("V.lin(s)     = %4x[HEX]", hex(v_lin));
  term_puts(no_value);
  term_printf("EHT          = %4x[HEX]", hex(eht));
  term_printf("          ABL          = %4x[HEX]\n", hex(abl));
  term_printf("G1           = %4x[HEX]", hex(g1));
  term_printf("          G2           = %4x[HEX]\n", hex(g2));
  term_printf("H.DAF GAIN   = %4x[HEX]", hex(h_daf_gain));
  term_printf("          V.DAF GAIN   = %4x[HEX]\n", hex(v_daf_gain));
  term_printf("H.DAF POSI   = %4x[HEX]", hex(h_daf_posi));
  term_printf("          V.DAF POSI   = %4x[HEX]\n", hex(v_daf_posi));
  term_printf("Contrast     = %4x[HEX]", hex(contrast));
  term_printf("          Brightness   = %4x[HEX]\n", hex(brightness));

  term_printf("Sub-Contrast =  R :%4x  G :%4x  B :%4x \n", hex(sub_r), hex(sub_g), hex(sub_b));
  term_printf("Low-Light    =  R :%4x  G :%4x  B :%4x \n", hex(low_r), hex(low_g), hex(low_b));

  term_puts("Color:");
  switch ((mode >> 4) & 0x0F) {
    case 0: term_puts("9300K  "); break;
    case 1: term_puts("6550K  "); break;
    case 2: term_puts("USER   "); break;
    default: break;
  }
  term_puts("Sync on:");
  term_puts((mode & 0x0100) ? "Green     " : "Separate  ");
  term_puts("Video level:");
  term_puts((mode & 0x0200) ? "1.0Vpp  " : "0.7Vpp  ");
  term_puts("DPMS:");
  switch (power) {
    case 0: term_puts("ON STATE "); break;
    case 1: term_puts("STAND BY "); break;
    case 2: term_puts("SUSPEND  "); break;
    case 3: term_puts("OFF STATE"); break;
    default: break;
  }
  term_puts("\n");

  uint16_t point = read_word(CMD_PRESET_POINT, 0);
  term_puts("Signal:");
  if (point == 0)
    term_puts("NOT REGISTERED  ");
  else if (point <= 8)
    term_puts("USER PRESET     ");
  else if (point <= 21)
    term_puts("FACTORY PRESET  ");

  term_puts(" HS:");
  term_puts((sync & 0x01) ? "[+]," : "[-],");
  term_puts(" VS:");
  term_puts((sync & 0x02) ? "[+]," : "[-],");
  term_puts((sync & 0x04) ? "   VGA " : "nonVGA ");
  term_printf(" PRPOINT:%2x  ", hex(point));
  term_puts("\n");
}

void info_service() {
  // 0xA5 is the middle dot of the station console's code page.
  report_repeat(info_display, "    ( Continue \xA5\xA5 CR  :  End \xA5\xA5 anykey -> CR ) ");
}

void version_error_screen() {
  static const char* const error_lines[7] = {
      "   fh out of range (under)\n", "   fh out of range ( over)\n", "   fv out of range (under)\n",
      "   fv out of range ( over)\n", "H.osc out of range ( over)\n", "EEPROM read/write error\n",
      "Power on EEPROM check error\n",
  };
  uint16_t id = read_word(CMD_ID_POWER, 0);
  unsigned version = id & 0xFF;
  unsigned err = (id >> 8) & 0xFF;
  term_printf("ID DATA = %xh      ", hex(id));
  term_printf("Version No. %d\n", static_cast<int>(version));
  term_printf("err code = %xh\n\n", err);
  for (int bit = 0; bit < 7; bit++)
    if (err & (1u << bit)) term_puts(error_lines[bit]);
  wait_any_key();
}
