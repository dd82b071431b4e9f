// Helpers shared by the kq5adj procedures: the frequency measurement, the
// opening of a point procedure, and paged EEPROM word access.
#include "kq5adj.h"

float freq_from_h_count(uint16_t count) {
  int16_t c = static_cast<int16_t>(count);
  return c == 0 ? 0.0f : static_cast<float>(100000.0 / c);
}

float freq_from_v_count(uint16_t count) {
  int16_t c = static_cast<int16_t>(count);
  return c == 0 ? 0.0f : static_cast<float>(1000000.0 / c);
}

void timing_input_measure(uint16_t* h_count, uint16_t* v_count) {
  timing_input_measure(CMD_FH_COUNT, CMD_FV_COUNT, delay_loop, h_count, v_count);
}

bool intp_point_open(int16_t point) {
  scr_clear();
  if (!intp_timings_read(KQ5_TIMING_FIELDS)) {
    report_wait("make [VSRINTP.DAT] !!!");
    return false;
  }
  scr_clear();
  term_printf(" %d fH=(%8.2fkHz)  fV=(%4.1fHz) \n", point + 1, static_cast<double>(intp_timing[point].fh_khz),
              static_cast<double>(intp_timing[point].fv_hz));
  return true;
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

// A page's write and read commands take the same parameter, the address
// within the page; a word is compared whole. A live register is read back
// too: a register set wrong by a damaged frame would otherwise be what a
// preset store keeps.
const link_write_check ee_write_checks[] = {
    {CMD_EE_WRITE0, CMD_EE_READ0, 0xFFFF, 0x000},
    {CMD_EE_WRITE1, CMD_EE_READ1, 0xFFFF, 0x100},
    {CMD_DAC_WRITE, CMD_DAC_READ, 0x00FF, LINK_NO_EEPROM},
};
const int ee_write_check_count = 3;

// The period counts change from one read to the next by themselves.
const uint16_t measured_reads[] = {CMD_FH_COUNT, CMD_FV_COUNT, CMD_HOSC_COUNT};
const int measured_read_count = 3;
