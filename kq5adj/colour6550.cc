// 6550K colour calculation: the 6550K sub-contrasts are derived from the
// adjusted 9300K ones, red copied, green and blue scaled by the factors of
// col_6550.dat. Also the EEPROM byte access it uses.
#include <cctype>
#include <cmath>

#include "kq5_map.h"
#include "kq5adj.h"
#include "kq5adj/data_files.h"
#include "platform/dos_file.h"
#include "procedure/fields.h"

namespace {

// Sub-contrast bytes are the high bytes of these words; the low bytes hold
// the same colour's low light and are carried over.
constexpr uint16_t EE_SUBCONT_9300[3] = {EE_COLOUR_R_9300K, EE_COLOUR_G_9300K, EE_COLOUR_B_9300K};
constexpr uint16_t EE_SUBCONT_6550[3] = {EE_COLOUR_R_6550K, EE_COLOUR_G_6550K, EE_COLOUR_B_6550K};
constexpr int16_t HIGH_BYTE = 1;

// byte x factor as one IEEE single-precision multiplication, truncated
// toward zero. A product beyond the byte is limited to 0..255: its low
// eight bits alone would wrap a bright colour to a dark one.
uint16_t scaled_byte(uint16_t byte, float factor) {
  // Held in memory as a float, so no wider intermediate survives even on a
  // processor that multiplies in extended precision.
  volatile float product = static_cast<float>(byte) * factor;
  float p = product;
  if (p >= 255.0f) return 255;
  if (!(p > 0.0f)) return 0;
  return static_cast<uint16_t>(p);
}

}  // namespace

bool colour_factors_parse(FILE* fp, float* green, float* blue) {
  return field_scan_float(fp, green) && field_scan_float(fp, blue);
}

int eeprom_byte_get(uint16_t address, int16_t selector, uint16_t* result) {
  uint16_t word = 0;
  readdata(CMD_EE_READ0, address, &word);
  if (selector == 0)
    *result = word & 0xFF;
  else if (selector == 1)
    *result = word >> 8;
  return 0;
}

int eeprom_byte_put(uint16_t address, int16_t selector, uint16_t value) {
  uint16_t word = 0;
  readdata(CMD_EE_READ0, address, &word);
  if (selector == 0)
    word = static_cast<uint16_t>((word & 0xFF00) | (value & 0xFF));
  else if (selector == 1)
    word = static_cast<uint16_t>(((value & 0xFF) << 8) | (word & 0xFF));
  else
    return 0;
  writedata(CMD_EE_WRITE0, address, word);
  return 0;
}

void colour_6550_calc() {
  scr_clear();
  FILE* fp = dos_open_read("col_6550.dat");
  if (!fp) {
    report_wait("make [COL_6550.DAT] !!!");
    return;
  }
  float green = 0.0f;
  float blue = 0.0f;
  bool ok = colour_factors_parse(fp, &green, &blue);
  std::fclose(fp);
  // Two plain numbers or nothing is computed.
  if (!ok) {
    report_wait("<COL_6550.DAT> File format error !!");
    return;
  }

  term_puts("Calculate COLOR 6550K data automatically . OK (y/n) ? -> ");
  int c = answer_char();
  if (c == 'n' || c == 'N') return;

  uint16_t sub[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++) eeprom_byte_get(EE_SUBCONT_9300[i], HIGH_BYTE, &sub[i]);
  uint16_t out[3] = {sub[0], scaled_byte(sub[1], green), scaled_byte(sub[2], blue)};
  for (int i = 0; i < 3; i++) eeprom_byte_put(EE_SUBCONT_6550[i], HIGH_BYTE, out[i]);
  eeprom_settle();

  term_puts("\nfinished . ( Hit return key ) ");
  line_skip();
}
