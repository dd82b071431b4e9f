// The port check's arithmetic: the fastest clock the link can follow from
// the 99th percentiles, and the report that says how it follows.
#include "platform/port_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

port_check_figures figures(double read_sending, double read_receiving, double write) {
  port_check_figures f;
  f.read_sending = {read_sending / 2, read_sending, read_sending * 4};
  f.read_receiving = {read_receiving / 2, read_receiving, read_receiving * 4};
  f.write = {write / 2, write, write * 4};
  port_check_limit(f);
  return f;
}

TEST(port_check_limit, two_reads_a_half_period_or_a_read_and_a_write_in_the_low_half) {
  const struct {
    double read_sending, read_receiving, write;
    double half_us, hz;
  } cases[] = {
      {20, 20, 20, 40, 12500},     // a built-in UART: two reads or a read and a write alike
      {20, 20, 10, 40, 12500},     // a quick write: the two reads decide
      {20, 20, 60, 80, 6250},      // a slow write: the low half needs read + write
      {10, 25, 10, 50, 10000},     // the slower kind of read counts
      {1, 1, 1, 2, 250000},        // an I/O instruction of a microsecond
      {500, 500, 1000, 1500, 333.333333},  // through USB
  };
  for (const auto& c : cases) {
    port_check_figures f = figures(c.read_sending, c.read_receiving, c.write);
    EXPECT_DOUBLE_EQ(f.half_period_us, c.half_us) << c.read_sending << " " << c.read_receiving << " " << c.write;
    EXPECT_NEAR(f.clock_limit_hz, c.hz, 1e-3) << c.read_sending << " " << c.read_receiving << " " << c.write;
  }
}

std::string printed(const port_check_figures& f) {
  char* buf = nullptr;
  std::size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  port_check_print(out, "/dev/ttyS0", f);
  std::fclose(out);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(port_check_print, gives_the_figures_the_derivation_and_a_verdict) {
  std::string s = printed(figures(20, 22, 30));
  EXPECT_EQ(s.rfind("/dev/ttyS0: the modem lines answer", 0), 0u) << s;
  EXPECT_NE(s.find("  status read        10.0      20.0      80.0   while a byte goes out\n"), std::string::npos) << s;
  EXPECT_NE(s.find("  control write      15.0      30.0     120.0"), std::string::npos) << s;
  EXPECT_NE(s.find("fastest adapter clock the link can follow: 9.6 kHz\n"), std::string::npos) << s;
  EXPECT_NE(s.find("(2 x 22.0 us = 44.0 us)"), std::string::npos) << s;
  EXPECT_NE(s.find("(22.0 + 30.0 us = 52.0 us)"), std::string::npos) << s;
  EXPECT_NE(s.find("half period 52.0 us, period 104.0 us"), std::string::npos) << s;
  EXPECT_NE(s.find("verdict: too slow for a bench adapter (about 10 kHz)"), std::string::npos) << s;
  s = printed(figures(14, 14, 14));
  EXPECT_NE(s.find("verdict: this port will do"), std::string::npos) << s;
  EXPECT_EQ(s.back(), '\n');
}

}  // namespace
