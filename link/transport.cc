// Clocked bit-serial bytes over the serial port's modem lines. The adapter
// drives the clock on DSR for both directions; the PC puts its data bits
// on RTS and takes the adapter's bits from CTS. The PC only polls, so the
// adapter alone sets the bit rate; every wait for a clock level gives up
// after 65,535 status reads.
//
// On the original PC a status read took about 1 us, so a wait gave up
// after about 65 ms. Through the kernel a read costs far more (some 20 us
// on a built-in UART, up to a millisecond through USB), and 65,535 of them
// would keep an operator waiting 14 s and more for the first report of a
// dead link. A wait on a real adapter therefore also ends once it has
// watched the line for as long as 65,535 reads took on the original.
#include "link/link.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/term.h"

namespace {

// 65,535 status reads of about 1 us each.
constexpr long long WAIT_WATCH_NS = 65535LL * 1000;
// A longer stretch between two reads is time the process was not running
// (descheduled, stopped) rather than time spent watching the line: it
// counts as this much only, so that such a stretch is never taken for a
// dead adapter. It also makes every wall-clock time-out take at least
// WAIT_WATCH_NS / WAIT_GAP_NS reads.
constexpr long long WAIT_GAP_NS = 5000000;
// A wait that has watched the line this long is no half clock period (the
// slowest adapter clock has 5 ms ones): the adapter is not answering, and
// from then on a signal that ends or stops the program is acted on every
// SIGNAL_LOOK_NS of watching, not only at the time-out. A wait without a
// wall clock counts its reads as the original's, about 1 us each.
constexpr long long SIGNAL_AFTER_NS = 10000000;
constexpr long long SIGNAL_LOOK_NS = 1000000;
constexpr long long READ_NS = 1000;

// Waits until DSR reads `high`. Returns the status read that first showed
// that level, or -1 when the 16-bit read counter wraps to 0 (65,535 reads)
// or, on a real adapter, the line has been watched for WAIT_WATCH_NS.
int wait_dsr(bool high) {
  const bool timed = port_wall_clock_timeouts();
  long long watched = 0;
  long long last = timed ? clock_ns() : 0;
  long long look_at = SIGNAL_AFTER_NS;
  uint16_t count = 0;
  for (;;) {
    ++count;
    if (count == 0) break;
    uint8_t status = port_msr_read();
    if (((status & PORT_MSR_DSR) != 0) == high) return status;
    if (timed) {
      long long now = clock_ns();
      watched += now - last < WAIT_GAP_NS ? now - last : WAIT_GAP_NS;
      last = now;
      if (watched >= WAIT_WATCH_NS) break;
    } else {
      watched = count * READ_NS;
    }
    if (watched >= look_at) {
      term_poll_signals();
      look_at = watched + SIGNAL_LOOK_NS;
    }
  }
  // The adapter does not answer: a Ctrl-C now ends the program at once
  // instead of after the eleventh failure's prompt.
  term_poll_signals();
  return -1;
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
