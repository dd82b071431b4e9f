// The port check's arithmetic: the fastest clock the link can follow from
// the 99th percentiles, and the report that says how it follows.
#include "platform/port_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A port whose status reads take read_us and whose bit writes end
// write_us after the read that saw the clock fall, with `stalls` reads
// of stall_us among 50,000.
port_check_samples samples(double read_us, double write_us, int stalls = 0, double stall_us = 0) {
  port_check_samples s;
  s.reads.assign(50000, static_cast<long long>(read_us * 1000));
  for (int i = 0; i < stalls; ++i) s.reads[static_cast<std::size_t>(i) * 997] = static_cast<long long>(stall_us * 1000);
  s.writes.assign(3200, static_cast<long long>((2 * read_us + write_us) * 1000));
  return s;
}

// The guard's share of a half period, and the margin under the limit.
constexpr double M = 0.90 * 0.80;

port_check_figures figures(const port_check_samples& s) {
  port_check_figures f;
  port_check_limit(f, s);
  return f;
}

// The limit holds every stretch in the guard's share of a half period,
// save those rare enough to send at most 1 exchange in 100 again, and
// leaves a margin of 20 %; the verdict compares a bench adapter's 10 kHz.
TEST(port_check_limit, holds_the_stretches_in_the_guards_share_and_judges_a_bench_adapter) {
  const struct {
    const char* what;
    port_check_samples s;
    double half_us;  // 0: not checked
    port_check_verdict verdict;
  } cases[] = {
      {"a steady built-in UART", samples(11, 11), 33 / M, PORT_WILL_DO},
      {"an I/O instruction of a microsecond", samples(1, 1), 3 / M, PORT_WILL_DO},
      {"one stall in 50,000 reads is left out", samples(11, 11, 1, 300), 33 / M, PORT_WILL_DO},
      {"a stall in every exchange decides", samples(14, 14, 50, 100), 100 / M, PORT_BORDERLINE},
      {"a steady port too slow for 10 kHz", samples(20, 20), 60 / M, PORT_TOO_SLOW},
      {"through USB", samples(500, 500), 1500 / M, PORT_TOO_SLOW},
  };
  for (const auto& c : cases) {
    port_check_figures f = figures(c.s);
    EXPECT_NEAR(f.half_period_us, c.half_us, 0.01) << c.what;
    EXPECT_NEAR(f.clock_limit_hz, 1e6 / (2 * f.half_period_us), 1e-6) << c.what;
    EXPECT_EQ(port_check_judge(f), c.verdict) << c.what << ": " << f.bench_resent_percent;
  }
  // Just under the limit the port is followed cleanly; a tenth faster,
  // every exchange goes again.
  port_check_samples s = samples(20, 20);
  EXPECT_EQ(port_check_resent_share(s, 60 / 0.85 + 0.01), 0.0);
  EXPECT_EQ(port_check_resent_share(s, 60 / 0.85 * 0.9), 1.0);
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

TEST(port_check_print, gives_the_figures_the_limit_and_a_verdict_in_words) {
  port_check_figures f = figures(samples(14, 14, 50, 100));
  f.read_sending = {10, 20, 80};
  f.write = {15, 30, 120};
  std::string s = printed(f);
  EXPECT_EQ(s.rfind("/dev/ttyS0: the modem lines answer", 0), 0u) << s;
  EXPECT_NE(s.find("  status read        10.0      20.0      80.0   while a byte goes out\n"), std::string::npos) << s;
  EXPECT_NE(s.find("  control write      15.0      30.0     120.0"), std::string::npos) << s;
  EXPECT_NE(s.find("fastest adapter clock the link follows cleanly: 3.6 kHz (half period 138.9 us)\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("more than 90 % of a half"), std::string::npos) << s;
  EXPECT_NE(s.find("at a bench adapter's 10 kHz: about "), std::string::npos) << s;
  EXPECT_NE(s.find("verdict: borderline: a bench adapter (about 10 kHz) works"), std::string::npos) << s;
  EXPECT_NE(printed(figures(samples(11, 11))).find("verdict: this port will do"), std::string::npos);
  s = printed(figures(samples(500, 500)));
  EXPECT_NE(s.find("verdict: too slow for a bench adapter (about 10 kHz)"), std::string::npos) << s;
  EXPECT_NE(s.find("USB serial adapter"), std::string::npos) << s;
  EXPECT_EQ(s.back(), '\n');
}

}  // namespace
