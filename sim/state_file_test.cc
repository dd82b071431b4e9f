// The simulator's state file and control file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "link/link.h"
#include "sim/control_file.h"
#include "sim/monsim_cli.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"

namespace {

struct state : ::testing::Test {
  // Any operator prompt here is a fault: the script is empty, so the test
  // program would end with status 97 instead of passing unfinished.
  term_script operator_terminal;
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/simstate.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    sim_stop();
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string file(const char* name) { return dir + "/" + name; }
  std::string slurp(const char* name) {
    std::ifstream in(file(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int monsim(std::initializer_list<const char*> args) {
    const char* argv[16] = {"monsim", "-d", dir.c_str()};
    int argc = 3;
    for (const char* a : args) argv[argc++] = a;
    return monsim_run(argc, argv, stdout, stderr);
  }
};

TEST_F(state, fresh_monitor_without_a_file) {
  sim_start(SIM_KQ5, file("kq5sim.txt").c_str());
  const sim_monitor& m = sim_mon();
  for (int p = 0; p < 4; ++p) {
    EXPECT_GT(m.ee[0x10 * p + 1], 1000) << p;  // fH counts of 100 kHz or less
    EXPECT_GT(m.ee[0x10 * p + 8], 5000) << p;  // fV counts of 200 Hz or less
  }
  for (int w = 0x100; w < 0x148; ++w) EXPECT_EQ(m.ee[w], 0xFFFF);
  // Nothing changed, nothing written.
  EXPECT_EQ(access(file("kq5sim.txt").c_str(), F_OK), -1);
}

TEST_F(state, registers_and_eeprom_survive_a_restart) {
  for (int family : {SIM_KQ5, SIM_P4N}) {
    const std::string path = file(family == SIM_KQ5 ? "kq5sim.txt" : "p4nsim.txt");
    sim_start(family, path.c_str());
    writedata(0x10, 0x07, 0x0042);
    writedata(0x12, 0x1FF, family == SIM_KQ5 ? 0xBEEF : 0x00EF);
    // Saved as soon as it changed, through a temporary file.
    EXPECT_NE(slurp(family == SIM_KQ5 ? "kq5sim.txt" : "p4nsim.txt").find("family"), std::string::npos);
    EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
    sim_stop();
    sim_start(family, path.c_str());
    EXPECT_EQ(sim_mon().dac[0x07], 0x42);
    EXPECT_EQ(sim_mon().ee[0x1FF], family == SIM_KQ5 ? 0xBEEF : 0xEF);
    sim_stop();
  }
}

TEST_F(state, a_hand_edited_file_loads_what_it_can) {
  {
    std::ofstream out(file("kq5sim.txt"));
    out << "# edited\nfamily kq5\nmode 0210\ndac 20 11 22 zz\nee 1fe 1234 5678 9abc\n";
  }
  sim_start(SIM_KQ5, file("kq5sim.txt").c_str());
  EXPECT_EQ(sim_mon().mode_word, 0x0210);
  EXPECT_EQ(sim_mon().dac[0x20], 0x11);
  EXPECT_EQ(sim_mon().dac[0x21], 0x22);
  EXPECT_EQ(sim_mon().dac[0x22], 0x80);  // unreadable: fresh value kept
  EXPECT_EQ(sim_mon().ee[0x1FE], 0x1234);
  EXPECT_EQ(sim_mon().ee[0x1FF], 0x5678);  // nothing past the end
}

TEST_F(state, another_familys_file_is_left_alone) {
  {
    std::ofstream out(file("kq5sim.txt"));
    out << "family p4n\nee 000 01\n";
  }
  sim_start(SIM_KQ5, file("kq5sim.txt").c_str());
  writedata(0x11, 0x00, 0x7777);
  EXPECT_EQ(slurp("kq5sim.txt"), "family p4n\nee 000 01\n");
}

// A file that is there but cannot be read (here a link that leads back
// to itself; for an operator usually one without read permission) keeps
// whatever it holds: the run keeps no state rather than replacing it.
TEST_F(state, a_state_file_that_cannot_be_read_is_not_replaced) {
  ASSERT_EQ(symlink("kq5sim.txt", file("kq5sim.txt").c_str()), 0);
  ::testing::internal::CaptureStderr();
  sim_start(SIM_KQ5, file("kq5sim.txt").c_str());
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("kq5sim.txt"), std::string::npos) << message;
  writedata(0x10, 0x07, 0x0042);
  sim_stop();
  struct stat st;
  ASSERT_EQ(lstat(file("kq5sim.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Hand-edited control settings whose frequencies are no finite numbers
// leave the signal generator as it was.
TEST_F(state, a_signal_that_is_no_finite_number_is_ignored) {
  sim_start(SIM_KQ5, file("kq5sim.txt").c_str());
  control_table t;
  for (const char* value : {"nan 60 --", "inf 60 --", "31.5 nan --", "31.5 -inf --"}) {
    control_set(t, "signal", value);
    ASSERT_TRUE(control_write(file(SIM_CONTROL_FILE).c_str(), t));
    uint16_t h = 0, v = 0;
    readdata(0x59, 0, &h);
    readdata(0x59, 0, &h);
    readdata(0x5A, 0, &v);
    EXPECT_EQ(h, 3178) << value;  // still 31.469 kHz
    EXPECT_EQ(v, 16683) << value;  // and 59.94 Hz
  }
}

TEST_F(state, running_simulator_picks_up_monsim_settings) {
  sim_start(SIM_KQ5, file("kq5sim.txt").c_str());
  uint16_t v = 0;
  ASSERT_EQ(monsim({"signal", "32", "50", "+-"}), 0);
  readdata(0x59, 0, &v);  // the setting is seen at the end of this frame
  readdata(0x59, 0, &v);
  EXPECT_EQ(v, 3125);
  readdata(0x5C, 0, &v);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(monsim({"preset", "12"}), 0);  // point 21
  readdata(0x58, 0, &v);
  readdata(0x58, 0, &v);
  EXPECT_EQ(v, 21);
  // One-shot settings act once: three frames ignored, then answers again,
  // also after an unrelated change to the file.
  ASSERT_EQ(monsim({"fault", "silent", "3"}), 0);
  readdata(0x59, 0, &v);
  long ignored = sim_mon().frames_ignored;
  EXPECT_EQ(ignored, 3);
  ASSERT_EQ(monsim({"fault", "flip-to-pc", "0"}), 0);
  readdata(0x59, 0, &v);
  readdata(0x59, 0, &v);
  EXPECT_EQ(sim_mon().frames_ignored, ignored);
  // A fault takes effect from the next byte on.
  ASSERT_EQ(monsim({"fault", "unplugged", "on"}), 0);
  EXPECT_EQ(link_put_byte(0x59), -1);
  EXPECT_TRUE(sim_mon().faults.unplugged);
  ASSERT_EQ(monsim({"fault", "clear"}), 0);
  EXPECT_EQ(link_put_byte(0x59), 0);
  EXPECT_FALSE(sim_mon().faults.unplugged);
  sim_mon().to_monitor.clear();
  // A limit counts from when it is given.
  ASSERT_EQ(monsim({"fault", "answer-limit", "2"}), 0);
  size_t answered = sim_mon().frames.size();
  readdata(0x59, 0, &v);  // picks the limit up and is the first of the two
  readdata(0x59, 0, &v);
  EXPECT_EQ(sim_mon().frames.size(), answered + 2);
  uint16_t reply[1];
  for (uint8_t b : {0x59, 0x00, 0x59}) link_put_byte(b);
  EXPECT_EQ(link_get_bytes(reply, 1), -1);
  ASSERT_EQ(monsim({"fault", "answer-limit", "off"}), 0);
  readdata(0x59, 0, &v);
  EXPECT_EQ(v, 1563);  // still preset 12, 1280 x 1024 at 64 kHz
  readdata(0x59, 0, &v);
  EXPECT_FALSE(sim_mon().faults.unplugged);
}

TEST_F(state, monsim_refuses_what_it_cannot_mean) {
  const std::initializer_list<const char*> bad[] = {
      {"signal", "fast", "60"}, {"signal", "31.5", "60", "x+"}, {"fault", "flip-to-pc", "2"},
      {"fault", "dsr", "up"},   {"fault", "nonsense", "on"},    {"preset", "99"},
      {"frobnicate"},           {"signal", "inf", "60"},          {"signal", "31.5", "nan"},
  };
  for (const auto& args : bad) EXPECT_EQ(monsim(args), 2);
  EXPECT_EQ(access(file(SIM_CONTROL_FILE).c_str(), F_OK), -1);
  EXPECT_EQ(monsim({"fault", "answer-limit", "off"}), 0);
  control_table t;
  ASSERT_TRUE(control_read(file(SIM_CONTROL_FILE).c_str(), t));
  ASSERT_NE(control_find(t, "answer-limit"), nullptr);
  EXPECT_STREQ(control_find(t, "answer-limit")->value, "-1");
}

}  // namespace
