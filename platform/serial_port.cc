// The adapter on a Linux serial device. The modem control value 0x02 means
// RTS set and DTR clear, 0x00 both clear; the status bits are DSR (0x20)
// and CTS (0x10). The transmitter and receiver are not used.
//
// While a byte goes out the link would mask interrupts so that nothing
// stretches a clock half it has to answer. User space cannot do that.
// Instead the byte is clocked out under the real-time FIFO scheduling
// class where the system allows it (so ordinary processes cannot preempt
// the polling loop), and otherwise at normal priority. Either way a bit
// that is missed shows as a time-out or a wrong checksum, which the frame
// layer counts and retries.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/messages.h"
#include "platform/port.h"
#include "platform/term.h"

namespace {

struct serial_port : port_backend {
  int fd = -1;
  int lines = 0;  // TIOCM_* bits as last set
  bool realtime_allowed = true;
  bool realtime_on = false;
  int old_policy = SCHED_OTHER;
  sched_param old_param{};

  void mcr_write(uint8_t value) override {
    int bits = lines & ~(TIOCM_RTS | TIOCM_DTR);
    if (value & PORT_MCR_RTS) bits |= TIOCM_RTS;
    if (value & PORT_MCR_DTR) bits |= TIOCM_DTR;
    lines = bits;
    ioctl(fd, TIOCMSET, &bits);
  }

  uint8_t msr_read() override {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return 0;
    return static_cast<uint8_t>(((bits & TIOCM_DSR) ? PORT_MSR_DSR : 0) | ((bits & TIOCM_CTS) ? PORT_MSR_CTS : 0));
  }

  void byte_out_begin() override {
    if (!realtime_allowed) return;
    old_policy = sched_getscheduler(0);
    sched_getparam(0, &old_param);
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_FIFO);
    realtime_on = sched_setscheduler(0, SCHED_FIFO, &p) == 0;
    // Not permitted here: stay at normal priority from now on, silently.
    if (!realtime_on) realtime_allowed = false;
  }

  void byte_out_end() override {
    if (!realtime_on) return;
    sched_setscheduler(0, old_policy, &old_param);
    realtime_on = false;
  }

  bool wall_clock_timeouts() override { return true; }
};

serial_port port;
bool hook_registered = false;

void close_at_end() { serial_port_close(); }

}  // namespace

bool serial_port_open(const char* device) {
  int fd = serial_claim(device);
  if (fd < 0) return false;
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) {
    platform_error(device, "has no modem lines (%s)", std::strerror(errno));
    serial_release(fd);
    return false;
  }
  // Before any line is touched.
  if (serial_held_elsewhere(device, fd)) {
    serial_release(fd);
    return false;
  }
  // Keep the driver's hands off the lines: no hardware flow control, no
  // carrier wait, and no dropping RTS and DTR when the device is closed.
  termios t;
  if (tcgetattr(fd, &t) == 0) {
    t.c_cflag &= ~(HUPCL | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  port.fd = fd;
  port.lines = bits;
  port.mcr_write(PORT_MCR_RTS);  // idle
  port_use(&port);
  if (!hook_registered) {
    term_at_end(close_at_end);
    hook_registered = true;
  }
  return true;
}

void serial_port_close() {
  if (port.fd < 0) return;
  port.byte_out_end();
  port.mcr_write(PORT_MCR_RTS);
  if (port_current() == &port) port_use(nullptr);
  serial_release(port.fd);
  port.fd = -1;
}
