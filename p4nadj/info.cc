// The information service (a snapshot of what the monitor reports,
// repeated on Return) and the version and error screen. Both only read
// from the monitor and print line after line on the screen the main menu
// has just cleared.
#include "p4nadj.h"
#include "procedure/batch.h"

namespace {

uint16_t read_word(uint16_t command, uint16_t parameter) {
  uint16_t value = 0;
  readdata(command, parameter, &value);
  return value;
}

unsigned hex(uint16_t v) { return v; }

// One line of the register block: the left value and, where there is one,
// the right value after it; a line without a right value ends after the
// left one.
struct register_line {
  const char* left;
  uint16_t left_register;
  const char* right;  // nullptr: none
  uint16_t right_register;
};

const register_line register_lines[] = {
    {"H.position    ", DAC_H_POSITION, nullptr, 0},
    {"V.size        ", DAC_V_SIZE, "( Volume )      ", DAC_VOLUME},
    {"Parallelogram ", DAC_PARALLELOGRAM, "N.C.            ", DAC_NO_CONNECTOR},
    {"Trapezoid     ", DAC_TRAPEZOID, "(V.pcc balance) ", DAC_V_PCC_BALANCE},
    {"V.pcc         ", DAC_V_PCC, nullptr, 0},
    {"V.position    ", DAC_V_POSITION, "( H.duty )      ", DAC_H_DRIVE_DUTY},
    {"Vlin(C)       ", DAC_V_LIN_C, "ABL             ", DAC_ABL},
    {"Vlin(S)       ", DAC_V_LIN_S, "TILT            ", DAC_TILT},
    {"H.size        ", DAC_H_SIZE, "N.C.            ", DAC_NO_CONNECTOR},
    {"H.+B ctrl     ", DAC_H_OUTB, "N.C.            ", DAC_NO_CONNECTOR},
    {"\nContrast      ", DAC_CONTRAST, "Brightness      ", DAC_BRIGHTNESS},
};

// Bits 8 and 9 of the mode word.
const char* const colour_texts[4] = {"9300K  ", "6550K  ", "USER   ", "ERROR FLAG"};

const char* const power_texts[4] = {"ON STATE ", "STAND BY ", "SUSPEND  ", "OFF STATE"};

// Preset points: 0 to 7 factory presets, 8 to 20 user presets plus 8.
constexpr uint16_t FACTORY_POINTS = 8;
constexpr uint16_t LAST_USER_POINT = 20;
constexpr uint16_t NOT_REGISTERED = 255;

// Everything the information screen shows, read in the screen's order
// (the mode word twice: the colour and the video level come from the
// second reading).
struct info_figures {
  uint16_t fh_count, fv_count;
  uint16_t dac[DAC_REGISTERS];
  uint16_t mode, power, sync, point;
};

// The figures read before the screen prints anything; the mode word is
// read again before the colour is printed, and the preset point once the
// lines up to the power state are out.
void info_gather_first(info_figures* f) {
  f->fh_count = read_word(CMD_FH_COUNT, 0);
  f->fv_count = read_word(CMD_FV_COUNT, 0);
  for (uint16_t r = 0; r < DAC_REGISTERS; r++) f->dac[r] = read_word(CMD_DAC_READ, r);
  read_word(CMD_MODE, 0);
  f->power = read_word(CMD_ID_POWER, 1);
  f->sync = read_word(CMD_SYNC_STATUS, 0);
}

uint16_t read_mode() { return read_word(CMD_MODE, 0); }
uint16_t read_preset_point() { return read_word(CMD_PRESET_POINT, 0); }

// Every figure, in the screen's order of reading.
void info_gather(info_figures* f) {
  info_gather_first(f);
  f->mode = read_mode();
  f->point = read_preset_point();
}

// The snapshot's names of the registers the screen shows.
struct info_register {
  const char* name;
  uint16_t dac;
};

const info_register info_registers[] = {
    {"h_position", DAC_H_POSITION},
    {"v_size", DAC_V_SIZE},
    {"volume", DAC_VOLUME},
    {"parallelogram", DAC_PARALLELOGRAM},
    {"trapezoid", DAC_TRAPEZOID},
    {"v_pcc_balance", DAC_V_PCC_BALANCE},
    {"v_pcc", DAC_V_PCC},
    {"v_position", DAC_V_POSITION},
    {"h_duty", DAC_H_DRIVE_DUTY},
    {"v_lin_c", DAC_V_LIN_C},
    {"abl", DAC_ABL},
    {"v_lin_s", DAC_V_LIN_S},
    {"tilt", DAC_TILT},
    {"h_size", DAC_H_SIZE},
    {"h_outb", DAC_H_OUTB},
    {"contrast", DAC_CONTRAST},
    {"brightness", DAC_BRIGHTNESS},
    {"sub_contrast_r", DAC_R_SUB_CONTRAST},
    {"sub_contrast_g", DAC_G_SUB_CONTRAST},
    {"sub_contrast_b", DAC_B_SUB_CONTRAST},
    {"low_light_r", DAC_R_LOW_LIGHT},
    {"low_light_g", DAC_G_LOW_LIGHT},
    {"low_light_b", DAC_B_LOW_LIGHT},
};

// The version screen's lines of error bits 0 to 6 (bits 4 and 7 have
// none), and the names of the same bits in the snapshot.
const char* const error_lines[7] = {
    "   fh out of range (under)\n", "   fh out of range ( over)\n", "   fv out of range (under)\n",
    "   fv out of range ( over)\n", nullptr,
    "EEPROM read/write error\n",    "Power on EEPROM check error\n",
};
const char* const error_names[8] = {
    "error_fh_under", "error_fh_over", "error_fv_under", "error_fv_over", nullptr,
    "error_eeprom_rw", "error_eeprom_power_on", nullptr,
};

// The low byte of the identification word is ten times the version number.
float version_number(uint16_t id) { return static_cast<float>((id & 0xFF) / 10.0); }

// A period count without bit 15, which is not part of it: the monitor
// sets it for a positive sync of that direction.
constexpr uint16_t COUNT_BITS = 0x7FFF;
char count_polarity(uint16_t count) { return (count & 0x8000) ? '+' : '-'; }

}  // namespace

void info_display() {
  term_puts("<<  Information  >>\n\n");
  info_figures f;
  info_gather_first(&f);
  const uint16_t* dac = f.dac;

  term_printf("fH freq.     = %5.1fkHz   %4x[HEX]     ", static_cast<double>(freq_from_h_count(f.fh_count)),
              hex(f.fh_count));
  term_puts((f.sync & 0x01) ? "[+]\n" : "[-]\n");
  term_printf("fV freq.     = %5.1f Hz   %4x[HEX]     ", static_cast<double>(freq_from_v_count(f.fv_count)),
              hex(f.fv_count));
  term_puts((f.sync & 0x02) ? "[+]\n" : "[-]\n");

  for (const register_line& l : register_lines) {
    term_printf("%s= %4x[HEX]", l.left, hex(dac[l.left_register]));
    if (l.right)
      term_printf("          %s= %4x[HEX]\n", l.right, hex(dac[l.right_register]));
    else
      term_puts("\n");
  }

  term_printf("Sub-Contrast =  R :%4x  G :%4x  B :%4x", hex(dac[DAC_R_SUB_CONTRAST]), hex(dac[DAC_G_SUB_CONTRAST]),
              hex(dac[DAC_B_SUB_CONTRAST]));
  f.mode = read_mode();
  term_puts("            Color : ");
  term_puts(colour_texts[(f.mode >> 8) & 0x03]);
  term_puts("\n");
  term_printf("Low-Light    =  R :%4x  G :%4x  B :%4x", hex(dac[DAC_R_LOW_LIGHT]), hex(dac[DAC_G_LOW_LIGHT]),
              hex(dac[DAC_B_LOW_LIGHT]));
  term_puts("      Video level : ");
  term_puts((f.mode & 0x04) ? "1.0Vpp\n  " : "0.7Vpp\n  ");
  term_puts("DPMS:");
  if (f.power < 4) term_puts(power_texts[f.power]);
  term_puts("\n");

  f.point = read_preset_point();
  term_puts("Signal:");
  if (f.point == NOT_REGISTERED)
    term_puts("NOT REGISTERED  ");
  else if (f.point < FACTORY_POINTS)
    term_printf("FACTORY PRESET %2d  ", f.point);
  else if (f.point <= LAST_USER_POINT)
    term_printf("USER PRESET %2d  ", f.point - FACTORY_POINTS);
  term_puts("\n\n\n");
}

void info_snapshot(FILE* out) {
  info_figures f;
  info_gather(&f);
  info_line_freq(out, "fh_khz", freq_from_h_count(f.fh_count));
  std::fprintf(out, "fh_count: %u\nfh_count_polarity: %c\n", f.fh_count & COUNT_BITS, count_polarity(f.fh_count));
  info_line_freq(out, "fv_hz", freq_from_v_count(f.fv_count));
  std::fprintf(out, "fv_count: %u\nfv_count_polarity: %c\n", f.fv_count & COUNT_BITS, count_polarity(f.fv_count));
  std::fprintf(out, "hs_polarity: %c\nvs_polarity: %c\n", (f.sync & 0x01) ? '+' : '-', (f.sync & 0x02) ? '+' : '-');
  for (const info_register& r : info_registers) std::fprintf(out, "%s: %x\n", r.name, hex(f.dac[r.dac]));
  info_line_text(out, "colour", colour_texts[(f.mode >> 8) & 0x03]);
  info_line_text(out, "video_level", (f.mode & 0x04) ? "1.0Vpp" : "0.7Vpp");
  info_line_text(out, "power", f.power < 4 ? power_texts[f.power] : nullptr);
  const char* signal = nullptr;
  int number = -1;
  if (f.point == NOT_REGISTERED) {
    signal = "NOT REGISTERED";
  } else if (f.point < FACTORY_POINTS) {
    signal = "FACTORY PRESET";
    number = f.point;
  } else if (f.point <= LAST_USER_POINT) {
    signal = "USER PRESET";
    number = f.point - FACTORY_POINTS;
  }
  info_line_text(out, "signal", signal);
  if (number >= 0) std::fprintf(out, "preset_number: %d\n", number);
  std::fprintf(out, "preset_point: %x\n", hex(f.point));
  uint16_t id = read_word(CMD_ID_POWER, 0);
  char version[16];
  std::snprintf(version, sizeof version, "%.1f", static_cast<double>(version_number(id)));
  info_lines_identity(out, id, version, error_names);
}

void info_service() { report_repeat(info_display, "    ( Continue --> CR  :  End --> anykey --> CR ) "); }

void version_error_screen() {
  uint16_t id = read_word(CMD_ID_POWER, 0);
  unsigned err = (id >> 8) & 0xFF;
  float version = version_number(id);
  term_printf("ID DATA = %xh      ", hex(id));
  term_printf("Version No. %.1f\n", static_cast<double>(version));
  term_printf("err code = %xh\n\n", err);
  for (int bit = 0; bit < 7; bit++)
    if ((err & (1u << bit)) && error_lines[bit]) term_puts(error_lines[bit]);
  wait_any_key();
}
