// The control file: how its bytes are read, and how a running simulator
// follows it.
#include <unistd.h>

#include <string>

#include "sim/control_file.h"
#include "platform/port.h"
#include "sim/sim_testkit.h"

namespace {

using control = sim_files;

TEST(control_parse, reads_what_it_can_and_names_the_first_line_it_cannot) {
  const std::string long_value(80, 'x');
  const struct {
    std::string text;
    const char* why;  // nullptr: every line understood
    long long seq;
    int count;
  } cases[] = {
      {"# monsim\nseq 7\nsignal 3 32 50 --\nsilent 7 2\n", nullptr, 7, 2},
      {"signal 3 32 50 --\r\nseq 2", nullptr, 3, 1},
      {"signal 999999999999 1 2\n", nullptr, 999999999999LL, 1},
      {"seq 9223372036854775807\nsignal 2 1 2\n", "line 1: no change count", 2, 1},
      {"signal 1000000000000 1 2\nsilent 1 3\n", "line 1: no change count", 1, 1},
      {"signal -1 1 2\n", "line 1: no change count", 0, 0},
      {"signal 0 1 2\n", "line 1: a setting with the change count 0", 0, 0},
      {"signal\n", "line 1: no change count", 0, 0},
      {"silent 1 3\nsignal 2 " + long_value + "\n", "line 2: a value longer than 79", 1, 1},
      {"a_key_that_is_far_too_long 1 3\n", "line 1: no such setting", 0, 0},
      {std::string("silent 1 3\0\nsilent 2\0 4\n", 23), "line 2: no change count", 1, 1},
  };
  for (const auto& c : cases) {
    control_table t;
    const char* why = nullptr;
    EXPECT_EQ(control_parse(c.text.data(), c.text.size(), t, &why), c.why == nullptr) << c.text;
    if (c.why) {
      EXPECT_EQ(std::string(why ? why : "").rfind(c.why, 0), 0u) << c.text << ": " << (why ? why : "");
    }
    EXPECT_EQ(t.seq, c.seq) << c.text;
    EXPECT_EQ(t.count, c.count) << c.text;
  }
  control_table t;
  const std::string text = "silent 4 3  \nsignal 5   32 50 +-\n";
  ASSERT_TRUE(control_parse(text.data(), text.size(), t, nullptr));
  EXPECT_STREQ(t.entries[0].value, "3");
  EXPECT_STREQ(t.entries[1].value, "32 50 +-");
}

TEST_F(control, running_simulator_picks_up_monsim_settings) {
  sim_start(SIM_KQ5, "kq5sim.txt");
  ASSERT_EQ(monsim({"signal", "32", "50", "+-"}).status, 0);
  sim_read(0x59);  // the setting is seen at the end of this frame
  EXPECT_EQ(sim_read(0x59), 3125);
  EXPECT_EQ(sim_read(0x5C), 1);
  ASSERT_EQ(monsim({"preset", "21"}).status, 0);  // 1280 x 1024 at 64 kHz
  sim_read(0x58);
  EXPECT_EQ(sim_read(0x58), 21);
  // One-shot settings act once: three frames ignored, then answers again,
  // also after an unrelated change to the file.
  ASSERT_EQ(monsim({"fault", "silent", "3"}).status, 0);
  sim_read(0x59);
  long ignored = sim_mon().frames_ignored;
  EXPECT_EQ(ignored, 3);
  ASSERT_EQ(monsim({"fault", "flip-to-pc", "0"}).status, 0);
  sim_read(0x59);
  sim_read(0x59);
  EXPECT_EQ(sim_mon().frames_ignored, ignored);
  // A fault takes effect from the next byte on.
  ASSERT_EQ(monsim({"fault", "unplugged", "on"}).status, 0);
  EXPECT_EQ(link_put_byte(0x59), -1);
  EXPECT_TRUE(sim_mon().faults.unplugged);
  ASSERT_EQ(monsim({"fault", "clear"}).status, 0);
  EXPECT_EQ(link_put_byte(0x59), 0);
  EXPECT_FALSE(sim_mon().faults.unplugged);
  sim_mon().to_monitor.clear();
  // A limit counts from when it is given.
  ASSERT_EQ(monsim({"fault", "answer-limit", "2"}).status, 0);
  size_t answered = sim_mon().frames.size();
  sim_read(0x59);  // picks the limit up and is the first of the two
  sim_read(0x59);
  EXPECT_EQ(sim_mon().frames.size(), answered + 2);
  uint16_t reply[1];
  for (uint8_t b : {0x59, 0x00, 0x59}) link_put_byte(b);
  EXPECT_EQ(link_get_bytes(reply, 1), -1);
  ASSERT_EQ(monsim({"fault", "answer-limit", "off"}).status, 0);
  EXPECT_EQ(sim_read(0x59), 1563);  // still preset 21
  ASSERT_EQ(monsim({"fault", "ee-check-error", "on"}).status, 0);
  sim_read(0x57);
  EXPECT_EQ(sim_read(0x57) >> 8, 0x40);
  // A stall holds one access up: virtual time jumps by its length.
  ASSERT_EQ(monsim({"fault", "stall", "1", "30"}).status, 0);
  link_put_byte(0x59);  // every access stalls from here on
  EXPECT_EQ(sim_mon().faults.stall_us, 30);
  double before = sim_virtual_seconds();
  port_msr_read();
  EXPECT_NEAR(sim_virtual_seconds() - before, 31e-6, 1e-9);
  ASSERT_EQ(monsim({"fault", "stall", "off"}).status, 0);
  link_put_byte(0x59);
  EXPECT_EQ(sim_mon().faults.stall_rate, 0.0);
}

// Hand-edited settings that mean nothing to the monitor leave it as it
// was; the older form of a preset, an index alone, still works.
TEST_F(control, settings_that_cannot_be_read_are_left_out) {
  sim_start(SIM_KQ5, "kq5sim.txt");
  control_table t;
  for (const char* value : {"nan 60 --", "inf 60 --", "31.5 nan --", "31.5 -inf --", "-31.5 60", "31.5 60 +",
                            "31.5 60 -- x", "31.5"}) {
    control_set(t, "signal", value);
    ASSERT_TRUE(control_write(SIM_CONTROL_FILE, t));
    sim_read(0x59);
    EXPECT_EQ(sim_read(0x59), 3178) << value;  // still 31.469 kHz
    EXPECT_EQ(sim_read(0x5A), 16683) << value;  // and 59.94 Hz
  }
  for (const char* value : {"13", "kq5 40", "p4n 9", "z80 1", "kq5", "-1"}) {
    control_set(t, "preset", value);
    ASSERT_TRUE(control_write(SIM_CONTROL_FILE, t));
    sim_read(0x58);
    EXPECT_EQ(sim_read(0x58), 11) << value;  // still 640 x 480 at 60 Hz
  }
  control_set(t, "preset", "3");
  ASSERT_TRUE(control_write(SIM_CONTROL_FILE, t));
  sim_read(0x58);
  EXPECT_EQ(sim_read(0x58), 12);
  control_set(t, "preset", "p4n 3");  // the timing of P4N preset 3 is KQ5 preset 14
  ASSERT_TRUE(control_write(SIM_CONTROL_FILE, t));
  sim_read(0x58);
  EXPECT_EQ(sim_read(0x58), 14);
}

// Change counts and frame counts at the top of what a long holds once
// overflowed: in the simulator at the next frame, in monsim at the next
// change. They are bounded when read and when added.
// monsim writes the control file through a fresh temporary file: a link
// placed under the old fixed name beside it is never written through.
TEST_F(control, a_link_beside_the_file_is_not_written_through) {
  write_file("victim", "keep\n");
  ASSERT_EQ(symlink("victim", "monsim.ctl.tmp"), 0);
  control_table t;
  ASSERT_TRUE(control_set(t, "jitter", "5 1"));
  ASSERT_TRUE(control_write(SIM_CONTROL_FILE, t));
  EXPECT_EQ(read_file("victim"), "keep\n");
  ASSERT_TRUE(control_read(SIM_CONTROL_FILE, t));
  ASSERT_EQ(t.count, 1);
  EXPECT_STREQ(t.entries[0].value, "5 1");
}

TEST_F(control, counts_at_the_top_of_their_range_are_bounded) {
  sim_start(SIM_KQ5, "kq5sim.txt");
  sim_read(0x59);  // one frame answered
  write_file(SIM_CONTROL_FILE, "seq 9223372036854775807\nanswer-limit 9223372036854775806 9223372036854775807\n");
  sim_read(0x59);
  EXPECT_EQ(sim_mon().faults.answer_limit, -1);
  write_file(SIM_CONTROL_FILE, "seq 5\nanswer-limit 5 1000000000\n");
  sim_read(0x59);
  // Picked up at the first byte of the last frame, which was then answered.
  EXPECT_EQ(sim_mon().faults.answer_limit, static_cast<long>(sim_mon().frames.size()) - 1 + 1000000000);
  monsim_result r = monsim({"fault", "answer-limit", "9223372036854775807"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "monsim: fault answer-limit: '9223372036854775807' is not off or a number of frames from 0 to "
                   "1000000000\n");
  write_file(SIM_CONTROL_FILE, "seq 9223372036854775807\nsignal 9223372036854775807 32 50 --\n");
  sim_read(0x59);
  EXPECT_EQ(sim_read(0x59), 3178);  // not read: still 31.469 kHz
  // A file whose count lies below the last one applied is a new file.
  ASSERT_EQ(monsim({"signal", "40", "60"}).status, 0);
  sim_read(0x59);
  EXPECT_EQ(sim_read(0x59), 2500);
  write_file(SIM_CONTROL_FILE, "seq 999999999999\n");
  r = monsim({"off"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no room for another change"), std::string::npos) << r.err;
}

}  // namespace
