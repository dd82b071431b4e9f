// Opening a serial device for the adapter: the failures a user meets.
#include "platform/serial_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/port.h"

namespace {

std::string open_failure(const char* device) {
  ::testing::internal::CaptureStderr();
  bool ok = serial_port_open(device);
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok) << device;
  EXPECT_EQ(port_current(), nullptr);
  return message;
}

TEST(serial_port, a_missing_device_is_named_with_the_reason) {
  EXPECT_EQ(open_failure("/nonexistent/ttyS9"), "/nonexistent/ttyS9: cannot open: No such file or directory\n");
}

TEST(serial_port, a_device_without_modem_lines_is_refused) {
  std::string message = open_failure("/dev/null");
  EXPECT_EQ(message.rfind("/dev/null: has no modem lines", 0), 0u) << message;
}

TEST(serial_port, permission_problems_point_at_the_dialout_group) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens any file";
  char path[] = "/tmp/ttyXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  chmod(path, 0);
  std::string message = open_failure(path);
  unlink(path);
  EXPECT_NE(message.find("permission denied"), std::string::npos) << message;
  EXPECT_NE(message.find("dialout group"), std::string::npos) << message;
}

}  // namespace
