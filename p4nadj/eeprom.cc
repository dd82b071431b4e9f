// The EEPROM by byte address: each page of 256 bytes has its own read and
// write command; reads carry the offset within the page, writes the full
// address (the frame sends its low byte). Nothing is sent for addresses
// outside the EEPROM.
#include "p4nadj.h"

namespace {

const uint16_t read_commands[3] = {CMD_EE_READ0, CMD_EE_READ1, CMD_EE_READ2};
const uint16_t write_commands[3] = {CMD_EE_WRITE0, CMD_EE_WRITE1, CMD_EE_WRITE2};

}  // namespace

// A write carries the full address, of which the frame sends the low
// byte: the offset within the page, the parameter of the page's read. The
// byte is the low half of the read's answer.
const link_write_check ee_write_checks[] = {
    {CMD_EE_WRITE0, CMD_EE_READ0, MASK_BYTE, 0x000},
    {CMD_EE_WRITE1, CMD_EE_READ1, MASK_BYTE, 0x100},
    {CMD_EE_WRITE2, CMD_EE_READ2, MASK_BYTE, 0x200},
    // A live register is read back too: a register set wrong by a damaged
    // frame would otherwise be what a preset store keeps.
    {CMD_DAC_WRITE, CMD_DAC_READ, MASK_BYTE, LINK_NO_EEPROM},
};
const int ee_write_check_count = 4;

// The period counts change from one read to the next by themselves.
const uint16_t measured_reads[] = {CMD_FH_COUNT, CMD_FV_COUNT};
const int measured_read_count = 2;

uint16_t eeprom_read_field(uint16_t address, uint16_t mask) {
  if (address >= EE_SIZE) return 0;
  int page = address / EE_PAGE;
  uint16_t value = 0;
  readdata(read_commands[page], static_cast<uint16_t>(address - page * EE_PAGE), &value);
  return static_cast<uint16_t>(value & mask);
}

void eeprom_write_byte(uint16_t address, uint16_t byte) {
  if (address >= EE_SIZE) return;
  writedata(write_commands[address / EE_PAGE], address, static_cast<uint16_t>(byte & 0xFF));
}

void eeprom_write_field(uint16_t address, uint16_t mask, uint16_t value) {
  if (mask == MASK_WORD) {
    eeprom_write_byte(address, static_cast<uint16_t>(value >> 8));
    eeprom_write_byte(static_cast<uint16_t>(address + 1), static_cast<uint16_t>(value & 0xFF));
  } else {
    eeprom_write_byte(address, static_cast<uint16_t>(value & mask & 0xFF));
  }
}

uint16_t intp_read(int16_t timing, uint16_t offset, uint16_t mask) {
  return eeprom_read_field(static_cast<uint16_t>(INTP_BLOCK_LEN * timing + offset), mask);
}

void intp_write(int16_t timing, uint16_t offset, uint16_t mask, uint16_t value) {
  eeprom_write_field(static_cast<uint16_t>(INTP_BLOCK_LEN * timing + offset), mask, value);
}
