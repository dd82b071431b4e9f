// The information service (a snapshot of everything the monitor reports,
// repeated on Return) and the version and error screen. Both only read
// from the monitor and print line after line on the screen the main menu
// has just cleared.
#include <cstdint>
#include <cstdio>

#include "kq5adj/kq5_map.h"
#include "kq5adj/kq5adj.h"
#include "link/commands_kq5.h"
#include "procedure/batch.h"

namespace {

// Sends one read command through readdata and hands back the word it stored. The value starts at
// 0, so a readdata that returned without storing anything would give 0 here rather than an
// indeterminate number.
uint16_t read_word(uint16_t command, uint16_t parameter) {
  uint16_t value = 0;
  readdata(command, parameter, &value);
  return value;
}

// The register number travels as the parameter of CMD_DAC_READ. The whole 16-bit word comes back
// uncut, even for registers that register_pair treats as bytes.
uint16_t read_register(uint16_t reg) { return read_word(CMD_DAC_READ, reg); }

// Two registers holding one 16-bit value, high byte first.
uint16_t register_pair(uint16_t high, uint16_t low) {
  // Neither half is masked: low must lie in 0..0xFF, or its upper bits would be mixed into the
  // high byte. Example: high 0x01 and low 0x2C give 0x012C, which is 300.
  return static_cast<uint16_t>((static_cast<unsigned>(high) << 8) | low);
}

// A period count taken as unsigned; no signal (count 0) gives 0.0.
double count_freq(double scale, uint16_t count) { return count == 0 ? 0.0 : scale / count; }

// The "[D]" column shows the count as a signed 16-bit number.
int signed_count(uint16_t count) { return static_cast<int16_t>(count); }

// Widens to unsigned int, the type the %x and %u conversions call for; a bare uint16_t would be
// promoted to int in the variable arguments.
unsigned hex(uint16_t v) { return v; }

// Everything the information screen shows, read in the screen's order.
struct info_figures {
  // Raw words as the monitor sent them. The counts become frequencies only when printed, through
  // count_freq. In sync, bit 0 set means positive HS, bit 1 positive VS and bit 2 a VGA signal.
  uint16_t fh_count, fv_count, hosc_count, sync;
  // h_osc, h_posi and v_size are each put together from an MSB and an LSB register; the other
  // fields here hold one register each.
  uint16_t h_osc, h_out, h_drive, v_osc, h_size, h_posi, h_cent, v_size, v_posi;
  uint16_t v_pcc, center, trapezoid, parallelogram, corner, balance, v_lin;
  uint16_t h_daf_gain, h_daf_posi, v_daf_gain, v_daf_posi;
  uint16_t g1, g2, abl, contrast, brightness, sub_r, sub_g, sub_b, low_r, low_g, low_b, eht;
  // mode packs three settings: bits 4 to 7 the colour, bit 8 sync on green, bit 9 the video level.
  // power is an index into power_texts, valid from 0 to 3.
  uint16_t mode, power, point;
};

// The figures read before the screen prints anything: all but the preset
// point, which is read once the lines up to the power state are out.
void info_gather_first(info_figures* f) {
  // One read follows another, so the figures are not of a single instant: a signal that changes
  // meanwhile can leave early and late fields disagreeing.
  f->fh_count = read_word(CMD_FH_COUNT, 0);
  f->fv_count = read_word(CMD_FV_COUNT, 0);
  f->hosc_count = read_word(CMD_HOSC_COUNT, 0);
  f->sync = read_word(CMD_SYNC_STATUS, 0);
  // The halves of the two-register values wait in locals until the reading is over; h_osc, h_posi
  // and v_size are therefore unset until the last three statements.
  uint16_t hosc_hi = read_register(DAC_H_OSC_MSB);
  uint16_t hosc_lo = read_register(DAC_H_OSC_LSB);
  f->h_out = read_register(DAC_H_OUT);
  f->h_drive = read_register(DAC_H_DRIVE);
  f->v_osc = read_register(DAC_V_OSC);
  f->h_size = read_register(DAC_H_SIZE);
  uint16_t h_posi_hi = read_register(DAC_H_POSI_MSB);
  uint16_t h_posi_lo = read_register(DAC_H_POSI_LSB);
  f->h_cent = read_register(DAC_H_CENTER);
  uint16_t v_size_hi = read_register(DAC_V_SIZE_MSB);
  uint16_t v_size_lo = read_register(DAC_V_SIZE_LSB);
  f->v_posi = read_register(DAC_V_POSI);
  f->v_pcc = read_register(DAC_V_PCC);
  f->center = read_register(DAC_V_PCC_CENTRE);
  f->trapezoid = read_register(DAC_V_PCC_TRAPEZOID);
  f->parallelogram = read_register(DAC_V_PCC_PARALLEL);
  f->corner = read_register(DAC_V_PCC_CORNER);
  f->balance = read_register(DAC_V_PCC_BALANCE);
  f->v_lin = read_register(DAC_V_LIN_S);
  f->h_daf_gain = read_register(DAC_H_DAF_GAIN);
  f->h_daf_posi = read_register(DAC_H_DAF_POSI);
  f->v_daf_gain = read_register(DAC_V_DAF_GAIN);
  f->v_daf_posi = read_register(DAC_V_DAF_POSI);
  f->g1 = read_register(DAC_G1);
  f->g2 = read_register(DAC_G2);
  f->abl = read_register(DAC_ABL);
  f->contrast = read_register(DAC_CONTRAST);
  f->brightness = read_register(DAC_BRIGHTNESS);
  f->sub_r = read_register(DAC_SUBCONT_R);
  f->sub_g = read_register(DAC_SUBCONT_G);
  f->sub_b = read_register(DAC_SUBCONT_B);
  f->low_r = read_register(DAC_LOW_LIGHT_R);
  f->low_g = read_register(DAC_LOW_LIGHT_G);
  f->low_b = read_register(DAC_LOW_LIGHT_B);
  f->eht = read_register(DAC_EHT);
  f->mode = read_word(CMD_MODE, 0);
  // Parameter 1 asks for the power state. The same command with parameter 0 gives the ID word used
  // for the version and error bits.
  f->power = read_word(CMD_ID_POWER, 1);
  f->h_osc = register_pair(hosc_hi, hosc_lo);
  f->h_posi = register_pair(h_posi_hi, h_posi_lo);
  f->v_size = register_pair(v_size_hi, v_size_lo);
}

// Kept apart from info_gather_first so that info_display can put it off until its earlier lines
// are out, while info_gather calls it straight after.
uint16_t read_preset_point() { return read_word(CMD_PRESET_POINT, 0); }

// Every figure, in the screen's order of reading.
void info_gather(info_figures* f) {
  // info_gather_first leaves point untouched, so the structure is complete only after the second
  // read.
  info_gather_first(f);
  f->point = read_preset_point();
}

// The screen's texts for the mode word, the power state and the preset
// point; nullptr where the screen shows nothing.
const char* colour_text(uint16_t mode) {
  // Only bits 4 to 7 count. Example: mode 0x0120 shifted right by 4 is 0x12, masked to 2, which
  // gives USER. Values 3 to 15 have no text.
  switch ((mode >> 4) & 0x0F) {
    case 0: return "9300K  ";
    case 1: return "6550K  ";
    case 2: return "USER   ";
    default: return nullptr;
  }
}

// Holds four entries and does no checking of its own: a caller has to test that the power word is
// below 4 before indexing.
const char* const power_texts[4] = {"ON STATE ", "STAND BY ", "SUSPEND  ", "OFF STATE"};

// Point 0 is unregistered, 1 to 8 are user presets and 9 to 21 factory presets; from 22 up there
// is no text. The tests run upwards, so each needs only its upper limit.
const char* signal_text(uint16_t point) {
  if (point == 0) return "NOT REGISTERED  ";
  if (point <= 8) return "USER PRESET     ";
  if (point <= 21) return "FACTORY PRESET  ";
  return nullptr;
}

// The registers of the snapshot, by name, in the screen's order.
struct info_register {
  const char* name;
  // A pointer to member: it names a field without tying the table to one info_figures, and is
  // applied to a filled structure as f.*r.value.
  uint16_t info_figures::*value;
};

// This order is the order of the lines in the snapshot, not that of reading. A register added to
// the snapshot needs a field, a read in info_gather_first and an entry here.
const info_register info_registers[] = {
    {"h_osc", &info_figures::h_osc},
    {"v_osc", &info_figures::v_osc},
    {"h_drive", &info_figures::h_drive},
    {"h_out", &info_figures::h_out},
    {"h_size", &info_figures::h_size},
    {"v_size", &info_figures::v_size},
    {"h_posi", &info_figures::h_posi},
    {"v_posi", &info_figures::v_posi},
    {"h_cent", &info_figures::h_cent},
    {"v_pcc", &info_figures::v_pcc},
    {"center", &info_figures::center},
    {"corner", &info_figures::corner},
    {"balance", &info_figures::balance},
    {"trapezoid", &info_figures::trapezoid},
    {"parallelogram", &info_figures::parallelogram},
    {"v_lin_s", &info_figures::v_lin},
    {"eht", &info_figures::eht},
    {"abl", &info_figures::abl},
    {"g1", &info_figures::g1},
    {"g2", &info_figures::g2},
    {"h_daf_gain", &info_figures::h_daf_gain},
    {"v_daf_gain", &info_figures::v_daf_gain},
    {"h_daf_posi", &info_figures::h_daf_posi},
    {"v_daf_posi", &info_figures::v_daf_posi},
    {"contrast", &info_figures::contrast},
    {"brightness", &info_figures::brightness},
    {"sub_contrast_r", &info_figures::sub_r},
    {"sub_contrast_g", &info_figures::sub_g},
    {"sub_contrast_b", &info_figures::sub_b},
    {"low_light_r", &info_figures::low_r},
    {"low_light_g", &info_figures::low_g},
    {"low_light_b", &info_figures::low_b},
};

// The version screen's lines of error bits 0 to 6 (bit 7 has none), and
// the names of the same bits in the snapshot.
const char* const error_lines[7] = {
    "   fh out of range (under)\n", "   fh out of range ( over)\n", "   fv out of range (under)\n",
    "   fv out of range ( over)\n", "H.osc out of range ( over)\n", "EEPROM read/write error\n",
    "Power on EEPROM check error\n",
};
// Indexed by bit number, so the order must match error_lines; the closing nullptr holds the place
// of bit 7.
const char* const error_names[8] = {
    "error_fh_under", "error_fh_over", "error_fv_under", "error_fv_over", "error_hosc_over",
    "error_eeprom_rw", "error_eeprom_power_on", nullptr,
};

}  // namespace

// Works in two stages: it gathers and prints everything up to the power state, then reads the
// preset point and prints the signal line.
void info_display() {
  term_printf("debug information display\n");
  term_printf("\n");
  info_figures f;
  info_gather_first(&f);

  // Example: a count of 2000 gives 100000 / 2000 = 50.0 kHz. The frequency uses the count unsigned
  // and the [D] column signed, so 0xFFFF shows 1.5 kHz beside -1.
  term_printf("fH freq.     = %4.1fkHz COUNT %4d[D]    %4x[HEX]\n", count_freq(100000.0, f.fh_count),
              signed_count(f.fh_count), hex(f.fh_count));
  // The vertical scale is ten times larger and the result is in Hz: a count of 16667 gives 60.0.
  term_printf("fV freq.     = %4.1f Hz COUNT %4d[D]    %4x[HEX]\n", count_freq(1000000.0, f.fv_count),
              signed_count(f.fv_count), hex(f.fv_count));
  term_printf("H.OSC freq.  = %4.1fkHz COUNT %4d[D]    %4x[HEX]\n", count_freq(100000.0, f.hosc_count),
              signed_count(f.hosc_count), hex(f.hosc_count));

  // Fills the right-hand column and ends the row where a line has only one figure.
  const char* no_value = "                                 \n";  // 33 blanks
  term_printf("H.osc        = %4x[HEX]", hex(f.h_osc));
  term_printf("          V.osc        = %4x[HEX]\n", hex(f.v_osc));
  term_printf("H.drive +B   = %4x[HEX]", hex(f.h_drive));
  term_printf("          H.OUT +B     = %4x[HEX]\n", hex(f.h_out));
  term_printf("H.size       = %4x[HEX]", hex(f.h_size));
  term_printf("          V.size       = %4x[HEX]\n", hex(f.v_size));
  term_printf("H.posi       = %4x[HEX]", hex(f.h_posi));
  term_printf("          V.posi       = %4x[HEX]\n", hex(f.v_posi));
  term_printf("H.cent       = %4x[HEX]", hex(f.h_cent));
  term_puts(no_value);
  term_printf("V.pcc        = %4x[HEX]", hex(f.v_pcc));
  term_printf("          Center       = %4x[HEX]\n", hex(f.center));
  term_printf("Corner       = %4x[HEX]", hex(f.corner));
  term_printf("          Balance      = %4x[HEX]\n", hex(f.balance));
  term_printf("Trapezoid    = %4x[HEX]", hex(f.trapezoid));
  term_printf("          Parallelogram= %4x[HEX]\n", hex(f.parallelogram));
  term_printf("V.lin(s)     = %4x[HEX]", hex(f.v_lin));
  term_puts(no_value);
  term_printf("EHT          = %4x[HEX]", hex(f.eht));
  term_printf("          ABL          = %4x[HEX]\n", hex(f.abl));
  term_printf("G1           = %4x[HEX]", hex(f.g1));
  term_printf("          G2           = %4x[HEX]\n", hex(f.g2));
  term_printf("H.DAF GAIN   = %4x[HEX]", hex(f.h_daf_gain));
  term_printf("          V.DAF GAIN   = %4x[HEX]\n", hex(f.v_daf_gain));
  term_printf("H.DAF POSI   = %4x[HEX]", hex(f.h_daf_posi));
  term_printf("          V.DAF POSI   = %4x[HEX]\n", hex(f.v_daf_posi));
  term_printf("Contrast     = %4x[HEX]", hex(f.contrast));
  term_printf("          Brightness   = %4x[HEX]\n", hex(f.brightness));

  term_printf("Sub-Contrast =  R :%4x  G :%4x  B :%4x \n", hex(f.sub_r), hex(f.sub_g), hex(f.sub_b));
  term_printf("Low-Light    =  R :%4x  G :%4x  B :%4x \n", hex(f.low_r), hex(f.low_g), hex(f.low_b));

  term_puts("Color:");
  // With no text for the colour nothing is printed, and the next label follows directly on
  // "Color:".
  if (const char* c = colour_text(f.mode)) term_puts(c);
  term_puts("Sync on:");
  term_puts((f.mode & 0x0100) ? "Green     " : "Separate  ");
  term_puts("Video level:");
  term_puts((f.mode & 0x0200) ? "1.0Vpp  " : "0.7Vpp  ");
  term_puts("DPMS:");
  if (f.power < 4) term_puts(power_texts[f.power]);
  term_puts("\n");

  // What has been read so far is on the screen before the preset point is
  // asked for.
  f.point = read_preset_point();
  term_puts("Signal:");
  if (const char* t = signal_text(f.point)) term_puts(t);
  term_puts(" HS:");
  term_puts((f.sync & 0x01) ? "[+]," : "[-],");
  term_puts(" VS:");
  term_puts((f.sync & 0x02) ? "[+]," : "[-],");
  term_puts((f.sync & 0x04) ? "   VGA " : "nonVGA ");
  // The number is printed even when signal_text has no words for it: point 22 appears as 16, in
  // hexadecimal.
  term_printf(" PRPOINT:%2x  ", hex(f.point));
  term_puts("\n");
}

// Writes the same figures as info_display to out, as "name: value" lines. Nothing is printed
// between the reads, so info_gather fetches the preset point along with the rest. Counts are
// written unsigned here, unlike the screen's [D] column.
void info_snapshot(FILE* out) {
  info_figures f;
  info_gather(&f);
  info_line_freq(out, "fh_khz", count_freq(100000.0, f.fh_count));
  std::fprintf(out, "fh_count: %u\n", hex(f.fh_count));
  info_line_freq(out, "fv_hz", count_freq(1000000.0, f.fv_count));
  std::fprintf(out, "fv_count: %u\n", hex(f.fv_count));
  info_line_freq(out, "hosc_khz", count_freq(100000.0, f.hosc_count));
  std::fprintf(out, "hosc_count: %u\n", hex(f.hosc_count));
  std::fprintf(out, "hs_polarity: %c\nvs_polarity: %c\nvga: %s\n", (f.sync & 0x01) ? '+' : '-',
               (f.sync & 0x02) ? '+' : '-', (f.sync & 0x04) ? "yes" : "no");
  for (const info_register& r : info_registers) std::fprintf(out, "%s: %x\n", r.name, hex(f.*r.value));
  info_line_text(out, "colour", colour_text(f.mode));
  info_line_text(out, "sync_on", (f.mode & 0x0100) ? "Green" : "Separate");
  info_line_text(out, "video_level", (f.mode & 0x0200) ? "1.0Vpp" : "0.7Vpp");
  // The range test comes before the indexing; a power word of 4 or more passes nullptr instead of
  // reading past the table.
  info_line_text(out, "power", f.power < 4 ? power_texts[f.power] : nullptr);
  info_line_text(out, "signal", signal_text(f.point));
  std::fprintf(out, "preset_point: %x\n", hex(f.point));
  uint16_t id = read_word(CMD_ID_POWER, 0);
  char version[8];
  // The version is the low byte of the ID word, at most "255", so it fits the buffer with its
  // terminator.
  std::snprintf(version, sizeof version, "%u", id & 0xFFu);
  info_lines_identity(out, id, version, error_names);
}

// Hands over info_display itself rather than a result, so each call of it reads the monitor
// afresh.
void info_service() {
  // 0xA5 is the middle dot of the station console's code page.
  report_repeat(info_display, "    ( Continue \xA5\xA5 CR  :  End \xA5\xA5 anykey -> CR ) ");
}

// Splits a single ID word into both figures, so they belong to the same reading. Example: 0x2105
// gives version 5 and error code 0x21, whose bits 0 and 5 print the fh under-range and EEPROM
// read/write lines.
void version_error_screen() {
  uint16_t id = read_word(CMD_ID_POWER, 0);
  unsigned version = id & 0xFF;
  unsigned err = (id >> 8) & 0xFF;
  term_printf("ID DATA = %xh      ", hex(id));
  term_printf("Version No. %d\n", static_cast<int>(version));
  term_printf("err code = %xh\n\n", err);
  // Stops at bit 6 because error_lines has seven entries; bit 7 shows only in the err code number
  // above.
  for (int bit = 0; bit < 7; bit++)
    if (err & (1u << bit)) term_puts(error_lines[bit]);
  wait_any_key();
}
