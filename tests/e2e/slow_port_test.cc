// A serial port too slow for the adapter's clock: --check-port on a real
// device and on the devices a run refuses, and kq5adj saving its EEPROM
// through a simulated port whose every modem-line access costs 20 us while
// the adapter's clock runs free: cleanly well under the limit the check
// predicts (some 12 kHz for such a port), and far above it through the
// link's reports until monsim slows the clock and the operator presses
// Return.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

constexpr int WORDS = 512;
const char PROMPT[] = "OK ? enter CRLF";
constexpr int SAVE_ROW = 4, SAVE_COL = 41;  // " 7) ..." in the right column
constexpr auto SAVE_TIMEOUT = 50000ms;

uint16_t start_word(int a) { return static_cast<uint16_t>(e2e_start_cell(a, 0xFFFF)); }

int wrong_words(const std::string& image) {
  std::istringstream in(image);
  std::vector<unsigned> words;
  for (unsigned w; words.size() < WORDS && in >> std::hex >> w;) words.push_back(w);
  int wrong = WORDS - static_cast<int>(words.size());
  for (std::size_t a = 0; a < words.size(); a++) wrong += words[a] != start_word(static_cast<int>(a));
  return wrong;
}

e2e_options wide_terminal() {
  e2e_options o;
  o.cols = 132;
  return o;
}

TEST(CheckPort, RefusesTheDevicesARunRefuses) {
  int master = -1, slave = -1;
  char pty_path[64] = {};
  ASSERT_EQ(openpty(&master, &slave, pty_path, nullptr, nullptr), 0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string shown;
  } cases[] = {
      {{"--check-port", "--port", pty_path}, 5, std::string("kq5adj: ") + pty_path + ": has no modem lines ("},
      {{"--check-port", "--port", "/nonexistent/ttyS9"}, 5,
       "kq5adj: /nonexistent/ttyS9: cannot open: No such file or directory"},
      {{"--check-port", "--sim"}, 2, "kq5adj: --check-port checks a serial port; --sim excludes it"},
      {{"--sim-port-latency", "20"}, 2, "kq5adj: --sim-port-latency needs --sim-clock"},
      {{"--sim-clock", "10k", "--sim-port-latency", "20us"}, 2,
       "kq5adj: --sim-port-latency: '20us' is no time in microseconds"},
  };
  for (const auto& c : cases) {
    e2e_terminal t{wide_terminal()};
    ASSERT_TRUE(t.start(KQ5ADJ_PATH, c.args));
    e2e_exit e = t.wait_exit();
    EXPECT_TRUE(e.ended && !e.signalled && e.status == c.status) << c.shown << ": " << e.describe();
    EXPECT_TRUE(t.contains(c.shown)) << t.dump();
    EXPECT_FALSE(t.contains("fastest adapter clock")) << t.dump();
  }
  close(slave);
  close(master);
}

// The machine's built-in port, where it has one that this user may open
// and no other program holds.
TEST(CheckPort, MeasuresTheBuiltInPort) {
  int fd = open("/dev/ttyS0", O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) GTEST_SKIP() << "no /dev/ttyS0 to open here";
  close(fd);
  e2e_terminal t{wide_terminal()};
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--check-port"}));
  e2e_exit e = t.wait_exit(30000ms);
  if (t.contains("/dev/ttyS0: in use")) GTEST_SKIP() << "another program holds /dev/ttyS0";
  if (t.contains("has no modem lines")) GTEST_SKIP() << "/dev/ttyS0 has no UART behind it here";
  // Status 0 only for a port that will do.
  const bool will_do = t.contains("verdict: this port will do");
  EXPECT_TRUE(will_do || t.contains("verdict: borderline") || t.contains("verdict: too slow")) << t.dump();
  EXPECT_TRUE(e.ended && !e.signalled && e.status == (will_do ? 0 : 1)) << e.describe() << t.dump();
  EXPECT_TRUE(t.contains("/dev/ttyS0: the modem lines answer")) << t.dump();
  EXPECT_TRUE(t.contains("fastest adapter clock the link follows cleanly: ")) << t.dump();
  EXPECT_TRUE(t.terminal_restored());
}

class SlowPort : public ::testing::Test {
 protected:
  e2e_terminal t{wide_terminal()};
  e2e_sim_control control{t};

  void SetUp() override {
    std::vector<unsigned> words;
    for (int a = 0; a < WORDS; a++) words.push_back(start_word(a));
    e2e_kq5_state(t, {}, 0, e2e_ee_lines(words));
    t.write_file("menuptr.usp", "6\r\n");  // the bar starts on the image save
    e2e_kq5_timings(t);
  }

  void start_save(const char* clock) {
    ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim-clock", clock, "--sim-port-latency", "20"}));
    ASSERT_TRUE(t.wait_reverse(SAVE_ROW, SAVE_COL, 25));
    ASSERT_TRUE(t.wait_key_mode());
    t.key_enter();
    ASSERT_TRUE(t.wait_text("EEPROM -> FILE NAME"));
    ASSERT_TRUE(t.wait_line_mode());
    t.type("saved.usp\r");
  }
};

TEST_F(SlowPort, ASaveWellUnderTheLimitShowsNoReport) {
  ASSERT_NO_FATAL_FAILURE(start_save("4k"));
  ASSERT_TRUE(t.wait_reverse(SAVE_ROW, SAVE_COL, 25, SAVE_TIMEOUT));
  EXPECT_FALSE(t.contains(PROMPT)) << t.dump();
  EXPECT_EQ(t.bells(), 0);
  EXPECT_EQ(wrong_words(t.read_file("saved.usp")), 0);
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
}

TEST_F(SlowPort, AClockFarAboveTheLimitReportsUntilItIsSlowed) {
  ASSERT_NO_FATAL_FAILURE(start_save("200k"));
  ASSERT_TRUE(t.wait_text(PROMPT, SAVE_TIMEOUT));
  ASSERT_TRUE(t.wait_line_mode());
  EXPECT_TRUE(t.contains("rdt: time out") || t.contains("readdata: ack error")) << t.dump();
  EXPECT_EQ(t.bells(), 1);
  control.set("clock", "4000");  // as `monsim clock 4k`
  t.key_enter();
  ASSERT_TRUE(t.wait_reverse(SAVE_ROW, SAVE_COL, 25, SAVE_TIMEOUT));
  EXPECT_EQ(wrong_words(t.read_file("saved.usp")), 0);
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
}

}  // namespace
