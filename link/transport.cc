// Clocked bit-serial bytes over the serial port's modem lines. The adapter
// drives the clock on DSR for both directions; the PC puts its data bits
// on RTS and takes the adapter's bits from CTS. The PC only polls, so the
// adapter alone sets the bit rate; every wait for a clock level gives up
// after 65,535 status reads.
#include "link/link.h"
#include "platform/port.h"

namespace {

// Waits until DSR reads `high`. Returns the status read that first showed
// that level, or -1 when the 16-bit read counter wraps to 0 (65,535 reads).
int wait_dsr(bool high) {
  uint16_t count = 0;
  for (;;) {
    ++count;
    if (count == 0) return -1;
    uint8_t status = port_msr_read();
    if (((status & PORT_MSR_DSR) != 0) == high) return status;
  }
}

}  // namespace

int16_t link_put_byte(uint16_t byte) {
  port_byte_out_begin();
  port_mcr_write(0x00);  // RTS low announces a byte
  for (int bit = 0; bit < 8; ++bit) {
    if (wait_dsr(false) < 0) goto timed_out;
    port_mcr_write(((byte >> bit) & 1) ? PORT_MCR_RTS : 0x00);
    if (wait_dsr(true) < 0) goto timed_out;  // adapter takes the bit here
  }
  port_mcr_write(PORT_MCR_RTS);
  port_byte_out_end();
  return 0;
timed_out:
  port_mcr_write(PORT_MCR_RTS);
  port_byte_out_end();
  return -1;
}

int16_t link_get_bytes(uint16_t* buffer, uint16_t n) {
  for (uint16_t k = 0; k < n; ++k) {
    uint16_t shift = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (wait_dsr(false) < 0) return -1;
      int status = wait_dsr(true);
      if (status < 0) return -1;
      shift = static_cast<uint16_t>((shift >> 1) | ((status & PORT_MSR_CTS) ? 0x80 : 0x00));
    }
    buffer[k] = shift;
  }
  return 6;
}
