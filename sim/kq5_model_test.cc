// The simulated KQ5 monitor, through the real link.
#include <gtest/gtest.h>

#include <string>

#include "link/commands_kq5.h"
#include "link/link.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"

namespace {

struct kq5 : ::testing::Test {
  term_script no_operator;  // an unexpected prompt fails the test (status 97)
  void SetUp() override { sim_start(SIM_KQ5, nullptr); }
  void TearDown() override { sim_stop(); }
  static uint16_t read(uint16_t cmd, uint16_t par = 0) {
    uint16_t v = 0;
    readdata(cmd, par, &v);
    return v;
  }
};

TEST_F(kq5, period_counts_follow_the_signal) {
  struct {
    double fh, fv;
    uint16_t h, v;
  } cases[] = {{32.0, 50.0, 3125, 20000}, {31.5, 60.0, 3175, 16667}, {0.0, 0.0, 0, 0}, {1.0, 10.0, 65535, 65535}};
  for (const auto& c : cases) {
    sim_set_signal(c.fh, c.fv, false, false);
    EXPECT_EQ(read(CMD_FH_COUNT), c.h) << c.fh;
    EXPECT_EQ(read(CMD_FV_COUNT), c.v) << c.fv;
  }
}

TEST_F(kq5, recognises_its_factory_presets_and_nothing_near_them) {
  for (int i = 0; i < sim_kq5_preset_count; ++i) {
    sim_set_preset(i);
    EXPECT_EQ(read(CMD_PRESET_POINT), sim_kq5_presets[i].point) << sim_kq5_presets[i].name;
  }
  EXPECT_EQ(sim_kq5_presets[0].point, 9);
  EXPECT_EQ(sim_kq5_presets[sim_kq5_preset_count - 1].point, 21);
  sim_set_signal(31.469, 59.94, true, true);  // 640 x 480 but the wrong polarities
  EXPECT_EQ(read(CMD_PRESET_POINT), 0);
  sim_set_signal(31.469 * 1.02, 59.94, false, false);
  EXPECT_EQ(read(CMD_PRESET_POINT), 0);
  sim_set_signal(0.0, 0.0, false, false);
  EXPECT_EQ(read(CMD_PRESET_POINT), 0);
}

TEST_F(kq5, preset_store_keeps_the_geometry_of_the_preset_shown) {
  sim_set_preset(3);  // point 12
  writedata(CMD_DAC_WRITE, 0x18, 0x12);
  writedata(CMD_DAC_WRITE, 0x19, 0x34);
  writedata(CMD_DAC_WRITE, 0x22, 0xA0);
  writedata(CMD_DAC_WRITE, 0x14, 0x0B);
  writedata(CMD_DAC_WRITE, 0x0C, 0x55);
  writedata(CMD_DAC_WRITE, 0x0D, 0x66);
  writedata(CMD_PRESET_STORE, 0, 0);
  const uint16_t* rec = &sim_mon().ee[0x98 + 8 * 3];
  EXPECT_EQ(rec[0], 0x1234);
  EXPECT_EQ(rec[2], 0xA00B);
  EXPECT_EQ(rec[7], 0x5566);
  // A timing that is no factory preset becomes user preset 1, is then
  // recognised as such, and is forgotten once the area is erased.
  sim_set_signal(40.0, 66.0, true, false);
  EXPECT_EQ(read(CMD_PRESET_POINT), 0);
  writedata(CMD_PRESET_STORE, 0, 0);
  EXPECT_EQ(sim_mon().ee[0x100], 2500);
  EXPECT_EQ(read(CMD_PRESET_POINT), 1);
  for (int w = 0; w < 72; ++w) writedata(CMD_EE_WRITE1, static_cast<uint16_t>(w), 0xFFFF);
  EXPECT_EQ(read(CMD_PRESET_POINT), 0);
}

TEST_F(kq5, intp_commands_fill_the_points_record) {
  writedata(CMD_INTP_FH, 2, 0x0C35);
  writedata(CMD_INTP_HOSC, 2, 0x1234);
  writedata(CMD_INTP_HOUT, 2, 0x00AB);
  writedata(CMD_INTP_HDRIVE, 2, 0x00CD);
  EXPECT_EQ(sim_mon().ee[0x21], 0x0C35);
  EXPECT_EQ(sim_mon().ee[0x22], 0x1234);
  EXPECT_EQ(sim_mon().ee[0x23], 0xABCD);
  uint16_t before = sim_mon().ee[0x41];
  writedata(CMD_INTP_FH, 4, 0x1111);  // no such point
  EXPECT_EQ(sim_mon().ee[0x41], before);
}

TEST_F(kq5, freerun_search_lands_on_the_input_frequency) {
  for (double fh : {31.469, 48.363, 68.681}) {
    sim_set_signal(fh, 60.0, false, false);
    writedata(CMD_HOSC_FREERUN, 0, 0);
    uint16_t hosc = static_cast<uint16_t>(read(CMD_DAC_READ, 0x11) << 8 | read(CMD_DAC_READ, 0x10));
    int free_count = read(CMD_HOSC_COUNT);
    EXPECT_NEAR(free_count, read(CMD_FH_COUNT), 1) << fh;
    // A higher H.OSC value runs faster: a shorter period count.
    writedata(CMD_DAC_WRITE, 0x11, (hosc >> 8) + 1);
    EXPECT_LT(read(CMD_HOSC_COUNT), free_count);
  }
}

TEST_F(kq5, status_words) {
  sim_set_signal(31.469, 59.94, false, false);
  EXPECT_EQ(read(CMD_SYNC_STATUS), 4);  // VGA, both negative
  sim_set_signal(48.363, 60.004, true, false);
  EXPECT_EQ(read(CMD_SYNC_STATUS), 1);
  EXPECT_EQ(read(CMD_ID_POWER, 0), sim_mon().version);
  EXPECT_EQ(read(CMD_ID_POWER, 1), 0);
  sim_set_signal(20.0, 170.0, false, false);
  EXPECT_EQ(read(CMD_ID_POWER, 0) >> 8, 0x01 | 0x08);
  sim_set_signal(0.0, 60.0, false, false);
  EXPECT_EQ(read(CMD_ID_POWER, 1), 1);
  sim_set_signal(0.0, 0.0, false, false);
  EXPECT_EQ(read(CMD_ID_POWER, 1), 3);
  sim_mon().mode_word = 0x0310;
  EXPECT_EQ(read(CMD_MODE), 0x0310);
}

TEST_F(kq5, frames_with_a_wrong_checksum_are_ignored) {
  // A write frame with a wrong checksum, then a cut-short one: neither is
  // answered, and the next frame is understood.
  for (uint8_t b : {0x10, 0x05, 0x00, 0x80, 0x96}) link_put_byte(b);
  uint16_t reply[1];
  EXPECT_EQ(link_get_bytes(reply, 1), -1);
  link_put_byte(0x51);
  EXPECT_EQ(link_get_bytes(reply, 1), -1);
  EXPECT_EQ(sim_mon().dac[0x05], 0xC0);
  EXPECT_EQ(sim_mon().frames_ignored, 1);
  sim_mon().ee[0x33] = 0x4321;
  EXPECT_EQ(read(CMD_EE_READ0, 0x33), 0x4321);
  ASSERT_EQ(sim_mon().frames.size(), 1u);
  EXPECT_TRUE(sim_mon().frames[0].read);
  EXPECT_EQ(sim_mon().frames[0].value, 0x4321);
}

TEST_F(kq5, silent_and_stopped_monitor) {
  sim_mon().faults.silent_frames = 3;
  sim_mon().ee[0x10] = 0x0101;
  EXPECT_EQ(read(CMD_EE_READ0, 0x10), 0x0101);
  EXPECT_EQ(sim_mon().to_monitor.size(), 4u * 3u);  // three ignored, one answered
  EXPECT_EQ(sim_mon().faults.silent_frames, 0);
  // Answered so far: 1. With a limit of 2 one more frame is answered,
  // then none: the link's time-outs pile up until the operator is asked.
  sim_mon().faults.answer_limit = 2;
  EXPECT_EQ(read(CMD_EE_READ0, 0x10), 0x0101);
  uint16_t reply[1];
  for (uint8_t b : {0x51, 0x10, 0x61}) link_put_byte(b);
  EXPECT_EQ(link_get_bytes(reply, 1), -1);
  EXPECT_EQ(sim_mon().frames.size(), 2u);
  EXPECT_EQ(sim_mon().frames_ignored, 4);
}

TEST_F(kq5, flipped_bits_are_caught_by_checksums_and_retries) {
  sim_mon().faults.flip_to_monitor = 0.01;
  sim_mon().faults.flip_to_pc = 0.01;
  for (int w = 0; w < 64; ++w) sim_mon().ee[w] = static_cast<uint16_t>(w * 0x0101);
  for (int w = 0; w < 64; ++w) EXPECT_EQ(read(CMD_EE_READ0, w), w * 0x0101);
  EXPECT_GT(sim_mon().to_monitor.size(), 64u * 3u);  // some were sent again
  for (int w = 0; w < 16; ++w) writedata(CMD_EE_WRITE0, w, 0xA5A5);
  for (int w = 0; w < 16; ++w) EXPECT_EQ(sim_mon().ee[w], 0xA5A5);
  EXPECT_EQ(no_operator.take(), "");
}

}  // namespace
