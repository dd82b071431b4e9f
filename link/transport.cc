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
//
// The guard. On the original PC the link masked interrupts while it
// clocked a byte, so nothing came between two looks at the clock. Here
// the program can be held up between two status reads (a slow port, the
// machine itself) while the adapter clocks on, and two edges that pass
// unseen make a bit vanish: the byte shifts, and two bytes damaged alike
// can still give the frame a right checksum. So every status read, and
// every write of a data bit, is timed on the port's own clock; kept per
// exchange are the longest half period that a stretch in which the port
// went unwatched needed for no edge to pass unseen, and the adapter's half
// clock period as measured over each byte: from the first falling edge
// seen to the last rising edge, 15 half periods. The frame layer asks after each exchange whether a stretch
// was long enough to hide an edge.
#include <algorithm>

#include "link/link.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/term.h"

namespace {

// A stretch unwatched for longer than PORT_UNWATCHED_PERCENT of the half
// period (the share the port check judges by too) may have hidden an
// edge. The share leaves room for the measured half period
// being off by a poll at either end of a byte (1/15 of a half period at
// most); a byte that missed edges measures longer, which taking the
// shortest byte of this exchange and the last one leaves out.

struct guard_state {
  bool on = true;
  long long last_read = -1;    // port time of the latest status read, or of the start of a byte
  // The last edge seen came after this port time (the read before the one
  // that saw it); -1 when no edge has been seen since the byte started.
  long long edge_after = -1;
  // The longest half period a stretch needed to be sure no edge passed
  // unseen, while bytes came in and while a byte went out (a bit written
  // late included).
  long long need_in = 0;
  long long need_out = 0;
  long long half_ns = 0;       // the shortest half period measured over a byte of this exchange
  long long known_half_ns = 0;  // measured over the exchange before
  long long byte_start = -1;    // the first falling edge seen in the byte under way
};

guard_state guard;

// A status read at port time t, which saw the level waited for or not;
// sending tells which way the byte goes. Edges come at least a half
// period apart, so no two pass unseen between two reads less than a half
// period apart; nor before a read less than two half periods after the
// last edge seen could have come, as the next two edges come later.
// `reads` evenly spaced reads ending at t, none but the last of which
// could have seen the level, need what the last of them needs.
inline void guard_read(long long t, bool sending, bool level_seen, uint32_t reads = 1) {
  if (guard.last_read >= 0) {
    long long need = t - guard.last_read;
    if (reads > 1) need /= reads;
    if (guard.edge_after >= 0 && (t - guard.edge_after) / 2 < need) need = (t - guard.edge_after) / 2;
    long long& longest = sending ? guard.need_out : guard.need_in;
    if (need > longest) longest = need;
  }
  if (level_seen) guard.edge_after = guard.last_read;
  guard.last_read = t;
}

// A byte's first falling edge and last rising edge, as seen.
inline void guard_byte_end(long long t) {
  if (guard.byte_start < 0) return;
  long long half = (t - guard.byte_start) / 15;
  if (half > 0 && (guard.half_ns == 0 || half < guard.half_ns)) guard.half_ns = half;
  guard.byte_start = -1;
}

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
// Reads of one wait made one at a time before the port is asked whether
// it can make the rest at once: more reads than fit in a half clock
// period of the simulated adapter at full speed, so that the waits within
// a byte are polled read by read as before.
constexpr uint16_t RUN_AFTER_READS = 16;

// Waits until DSR reads `high`. Returns the status read that first showed
// that level, or -1 when the 16-bit read counter wraps to 0 (65,535 reads)
// or, on a real adapter, the line has been watched for WAIT_WATCH_NS.
int wait_dsr(bool high, bool sending) {
  const bool timed = port_wall_clock_timeouts();
  long long watched = 0;
  long long last = timed ? clock_ns() : 0;
  long long look_at = SIGNAL_AFTER_NS;
  uint16_t count = 0;
  for (;;) {
    ++count;
    if (count == 0) break;
    uint8_t status = port_msr_read();
    const bool seen = ((status & PORT_MSR_DSR) != 0) == high;
    if (guard.on) guard_read(port_now_ns(), sending, seen);
    if (seen) return status;
    if (timed) {
      long long now = clock_ns();
      watched += now - last < WAIT_GAP_NS ? now - last : WAIT_GAP_NS;
      last = now;
      if (watched >= WAIT_WATCH_NS) break;
    } else {
      // A wait longer than a few reads: reads the port can tell would
      // show this same status (the simulated adapter idle, or until its
      // next edge) are made at once, up to the next look at signals or the
      // end of the wait.
      if (count >= RUN_AFTER_READS) {
        const long long look_read = (look_at + READ_NS - 1) / READ_NS;
        const long long most = std::min<long long>(65535 - count, look_read - count);
        const uint32_t made = most > 0 ? port_msr_reads_unchanged(static_cast<uint32_t>(most)) : 0;
        if (made > 0) {
          count = static_cast<uint16_t>(count + made);
          if (guard.on) guard_read(port_now_ns(), sending, false, made);
        }
      }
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
  // The adapter starts to clock only now: the stretch before is no gap.
  if (guard.on) {
    guard.last_read = port_now_ns();
    guard.edge_after = -1;
    guard.byte_start = -1;
  }
  for (int bit = 0; bit < 8; ++bit) {
    if (wait_dsr(false, true) < 0) goto timed_out;
    if (guard.on && bit == 0) guard.byte_start = guard.last_read;
    port_mcr_write(((byte >> bit) & 1) ? PORT_MCR_RTS : 0x00);
    // The clock fell after the read before the one that saw it low, and
    // rises a half period after it falls: the bit must be on RTS by then.
    if (guard.on) {
      long long late = port_now_ns() - guard.edge_after;
      if (late > guard.need_out) guard.need_out = late;
    }
    if (wait_dsr(true, true) < 0) goto timed_out;  // adapter takes the bit here
  }
  if (guard.on) guard_byte_end(guard.last_read);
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
      if (wait_dsr(false, false) < 0) return -1;
      if (guard.on && bit == 0) guard.byte_start = guard.last_read;
      int status = wait_dsr(true, false);
      if (status < 0) return -1;
      shift = static_cast<uint16_t>((shift >> 1) | ((status & PORT_MSR_CTS) ? 0x80 : 0x00));
    }
    if (guard.on) guard_byte_end(guard.last_read);
    buffer[k] = shift;
  }
  return 6;
}

void link_guard_begin() {
  guard.need_in = guard.need_out = 0;
  guard.half_ns = 0;
  guard.last_read = guard.edge_after = -1;
  guard.byte_start = -1;
}

link_guard_verdict link_guard_end() {
  link_guard_verdict v;
  if (!guard.on) return v;
  // The shorter of this exchange's measurement and the last one: an
  // exchange that missed edges measures its bytes too long.
  long long half = guard.half_ns;
  if (guard.known_half_ns > 0 && (half == 0 || guard.known_half_ns < half)) half = guard.known_half_ns;
  if (guard.half_ns > 0) guard.known_half_ns = guard.half_ns;
  v.half_ns = half;
  v.need_out_ns = guard.need_out;
  v.need_in_ns = guard.need_in;
  if (half <= 0) return v;
  const long long limit = half * PORT_UNWATCHED_PERCENT / 100;
  v.out_missed = guard.need_out > limit;
  v.in_missed = guard.need_in > limit;
  return v;
}

void link_guard_set(bool on) {
  guard = guard_state();
  guard.on = on;
}
