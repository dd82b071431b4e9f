// The simulated P4N series monitor. The frames are the same for both
// families; these tests talk to the model through them with the P4N codes.
#include <gtest/gtest.h>

#include "link/link.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"

namespace {

// The P4N codes (the link here is built with the KQ5 table).
constexpr uint16_t P_DAC_WRITE = 0x10, P_EE_WRITE2 = 0x13, P_KEY_PUSH = 0x16, P_PRESET_STORE = 0x17;
constexpr uint16_t P_DAC_READ = 0x50, P_EE_READ1 = 0x52, P_EE_READ2 = 0x53, P_MODE = 0x55, P_ID_POWER = 0x56,
                   P_PRESET_POINT = 0x57, P_FH_COUNT = 0x58, P_FV_COUNT = 0x59, P_SYNC = 0x5A;

struct p4n : ::testing::Test {
  term_script no_operator;  // an unexpected prompt fails the test (status 97)
  void SetUp() override { sim_start(SIM_P4N, nullptr); }
  void TearDown() override { sim_stop(); }
  static uint16_t read(uint16_t cmd, uint16_t par = 0) {
    uint16_t v = 0;
    readdata(cmd, par, &v);
    return v;
  }
};

TEST_F(p4n, fifteen_bit_counts_with_bit_15_apart) {
  sim_set_signal(32.0, 60.0, false, false);
  EXPECT_EQ(read(P_FH_COUNT), 8000);  // 256000 / 32 kHz
  EXPECT_EQ(read(P_FV_COUNT), 16667);
  sim_set_signal(32.0, 60.0, true, true);
  EXPECT_EQ(read(P_FH_COUNT), 0x8000 | 8000);
  EXPECT_EQ(read(P_FV_COUNT), 0x8000 | 16667);
  EXPECT_EQ(read(P_SYNC), 3);
  sim_set_signal(5.0, 20.0, false, false);
  EXPECT_EQ(read(P_FH_COUNT), 0x7FFF);  // the count saturates at 15 bits
  EXPECT_EQ(read(P_FV_COUNT), 0x7FFF);
}

TEST_F(p4n, preset_numbering) {
  for (int i = 0; i < sim_p4n_preset_count; ++i) {
    sim_set_preset(i);
    EXPECT_EQ(read(P_PRESET_POINT), i);
  }
  sim_set_signal(40.0, 66.0, true, false);
  EXPECT_EQ(read(P_PRESET_POINT), 255);
  writedata(P_PRESET_STORE, 0, 0);
  EXPECT_EQ(read(P_PRESET_POINT), 8);  // the first user preset
  EXPECT_EQ(sim_mon().ee[0x12E], 6400 >> 8);
  EXPECT_EQ(sim_mon().ee[0x12F], 6400 & 0xFF);
  sim_set_signal(45.0, 70.0, true, false);
  writedata(P_PRESET_STORE, 0, 0);
  EXPECT_EQ(read(P_PRESET_POINT), 9);
}

TEST_F(p4n, preset_store_fills_the_factory_block) {
  sim_set_preset(3);
  const uint8_t regs[7] = {0, 1, 8, 4, 5, 3, 2};  // block offsets 1 to 7
  for (int k = 0; k < 7; ++k) writedata(P_DAC_WRITE, regs[k], static_cast<uint16_t>(0x11 * (k + 1)));
  uint16_t kept = sim_mon().ee[0x96];
  writedata(P_PRESET_STORE, 0, 0);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(sim_mon().ee[0x97 + k], 0x11 * (k + 1)) << k;
  EXPECT_EQ(sim_mon().ee[0x96], kept);
}

TEST_F(p4n, eeprom_pages_hold_bytes) {
  writedata(P_EE_WRITE2, 0x2C4, 0x12AB);  // the full address; its low byte goes out
  EXPECT_EQ(sim_mon().to_monitor[1], 0xC4);
  EXPECT_EQ(sim_mon().ee[0x2C4], 0xAB);
  EXPECT_EQ(read(P_EE_READ2, 0xC4), 0xAB);
  sim_mon().ee[0x100] = 0x5C;
  EXPECT_EQ(read(P_EE_READ1, 0x00), 0x5C);
  writedata(P_DAC_WRITE, 25, 0x0177);
  EXPECT_EQ(read(P_DAC_READ, 25), 0x77);
  writedata(P_DAC_WRITE, 26, 0x33);  // no such register
  EXPECT_EQ(read(P_DAC_READ, 26), 0);
}

TEST_F(p4n, identification_power_mode_and_keys) {
  EXPECT_EQ(read(P_ID_POWER, 0) & 0xFF, 12);  // ten times version 1.2
  EXPECT_EQ(read(P_ID_POWER, 1), 0);
  sim_set_signal(0.0, 0.0, false, false);
  EXPECT_EQ(read(P_ID_POWER, 1), 3);
  sim_mon().mode_word = 0x0304;
  EXPECT_EQ(read(P_MODE), 0x0304);
  uint16_t contrast = read(P_DAC_READ, 21);
  writedata(P_KEY_PUSH, 2, 0);
  writedata(P_KEY_PUSH, 2, 0);
  writedata(P_KEY_PUSH, 1, 0);
  writedata(P_KEY_PUSH, 0, 0);
  EXPECT_EQ(read(P_DAC_READ, 21), contrast + 1);
}

}  // namespace
