// Listing the serial devices, over a made-up /sys/class/tty, /dev and
// /dev/serial/by-id in a temporary directory; pseudo-terminals stand in
// for the devices (they open like a port but have no modem lines).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/serial_port.h"
#include "testsupport/workdir.h"

namespace {

struct pty {
  int master = -1, slave = -1;
  char path[64] = {};
  pty() { openpty(&master, &slave, path, nullptr, nullptr); }
  ~pty() {
    close(slave);
    close(master);
  }
};

// A tty as sysfs shows it: with a device (and a driver bound to it) or
// not, and the legacy serial driver's UART type where there is one.
void sys_tty(const std::string& name, bool device, bool driver, const char* type = nullptr) {
  std::string dir = "sys/" + name;
  mkdir(dir.c_str(), 0755);
  if (device) mkdir((dir + "/device").c_str(), 0755);
  if (driver) {
    ASSERT_EQ(symlink("../../../drivers/serial", (dir + "/device/driver").c_str()), 0);
  }
  if (type) std::ofstream(dir + "/type") << type << "\n";
}

TEST(serial_list, lists_ports_with_a_driver_in_name_order_with_their_stable_names) {
  temp_workdir wd;
  for (const char* d : {"sys", "dev", "by-id", "drivers", "drivers/serial"}) mkdir(d, 0755);
  pty s0, usb;
  sys_tty("ttyS0", true, true, "4");    // a 16550A
  sys_tty("ttyS1", true, true, "0");    // a legacy slot with no UART
  sys_tty("ttyS10", true, true, "4");
  sys_tty("ttyUSB0", true, true);       // a USB adapter
  sys_tty("ttyACM0", true, true);       // its device node is missing
  sys_tty("ttyX0", true, false);        // a device without a driver
  sys_tty("tty5", false, false);        // a virtual terminal
  ASSERT_EQ(symlink(s0.path, "dev/ttyS0"), 0);
  ASSERT_EQ(symlink(s0.path, "dev/ttyS10"), 0);
  ASSERT_EQ(symlink(usb.path, "dev/ttyUSB0"), 0);
  ASSERT_EQ(symlink("../dev/ttyUSB0", "by-id/usb-Maker_Adapter_0001-if00-port0"), 0);
  ASSERT_EQ(symlink("../dev/ttyUSB0", "by-id/usb-Maker_Adapter_0001-if00"), 0);

  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  int listed = serial_list_ports_in(out, "sys", "dev", "by-id");
  std::fclose(out);
  std::string shown(text, size);
  std::free(text);

  EXPECT_EQ(listed, 4);
  EXPECT_EQ(shown,
            "dev/ttyACM0: cannot open: No such file or directory\n"
            "dev/ttyS0: no modem lines\n"
            "dev/ttyS10: no modem lines\n"
            "dev/ttyUSB0: no modem lines (also by-id/usb-Maker_Adapter_0001-if00, "
            "by-id/usb-Maker_Adapter_0001-if00-port0)\n");
}

TEST(serial_list, nothing_to_list) {
  temp_workdir wd;
  mkdir("sys", 0755);
  FILE* out = std::tmpfile();
  EXPECT_EQ(serial_list_ports_in(out, "sys", "dev", "by-id"), 0);
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
  EXPECT_EQ(serial_list_ports_in(stdout, "no-such-dir", "dev", "by-id"), 0);
}

}  // namespace
