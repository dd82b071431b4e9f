// The simulated P4N series monitor. The frames are the same for both
// families; these tests talk to the model through them with the P4N codes.
#include <gtest/gtest.h>

#include <set>
#include <vector>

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
  sim_mon().faults.ee_rw_error = true;
  EXPECT_EQ(read(P_ID_POWER, 0) >> 8, 0x20);
  sim_mon().faults.ee_check_error = true;
  sim_set_signal(20.0, 60.0, false, false);  // fH under range
  EXPECT_EQ(read(P_ID_POWER, 0) >> 8, 0x61);
}

// The front-panel keys as the key screen pushes them: 0 [1] (ESC),
// 1 [Down], 2 [Up], 3 [2] (CR).
TEST_F(p4n, front_panel_keys_work_the_on_screen_menu) {
  const uint16_t contrast = read(P_DAC_READ, 21), brightness = read(P_DAC_READ, 11);
  const struct {
    std::vector<uint16_t> keys;
    int item;  // -1: menu closed
    bool adjusting;
    int contrast_step, brightness_step;
    uint16_t mode;
  } cases[] = {
      {{2, 2, 1, 0}, -1, false, 1, 0, 0x0000},  // closed: direct contrast, [1] does nothing
      {{3}, 0, false, 0, 0, 0x0000},            // [2] opens on CONTRAST
      {{3, 1, 3, 1, 1, 1}, 1, true, 0, -3, 0x0000},
      {{3, 1, 3, 1, 3, 0, 2}, -1, false, 1, -1, 0x0000},  // back, closed, direct again
      {{3, 2, 3, 2, 2, 2}, 6, true, 0, 0, 0x0200},        // round the top to COLOR: USER at most
      {{3, 2, 3, 2, 1, 1, 1, 0}, 6, false, 0, 0, 0x0000},  // and 9300K at least
      {{3, 3, 2, 2, 4, 5}, 0, true, 2, 0, 0x0000},        // 4 and 5 are no keys
  };
  for (const auto& c : cases) {
    sim_start(SIM_P4N, nullptr);
    for (uint16_t k : c.keys) writedata(P_KEY_PUSH, k, 0);
    const sim_monitor& m = sim_mon();
    EXPECT_EQ(m.panel_item, c.item) << c.keys.size();
    EXPECT_EQ(m.panel_adjusting, c.adjusting) << c.keys.size();
    EXPECT_EQ(read(P_DAC_READ, 21), contrast + c.contrast_step) << c.keys.size();
    EXPECT_EQ(read(P_DAC_READ, 11), brightness + c.brightness_step) << c.keys.size();
    EXPECT_EQ(read(P_MODE), c.mode) << c.keys.size();
  }
  EXPECT_EQ(sim_mon().key_pushes, 4);  // the last case: 4 and 5 not counted
  EXPECT_EQ(sim_mon().frames_ignored, 0);
}

// A command typed in the command entry goes out in the frame of its
// class; the monitor answers each in kind (an unknown read with a 4-byte
// reply of 0, anything else with one byte, or the link would not have
// returned) and changes nothing for a code it does not know.
TEST_F(p4n, raw_commands_are_answered_in_their_class) {
  const sim_monitor before = sim_mon();
  const struct {
    uint16_t cmd;
    bool read;
    std::size_t bytes;
  } cases[] = {
      {0x00, false, 5}, {0x3F, false, 5}, {0x40, true, 3}, {0x7F, true, 3},
      {0x80, true, 3},  {0xEF, true, 3},  {0xF0, false, 2}, {0xFE, false, 2},
  };
  for (const auto& c : cases) {
    sim_mon().to_monitor.clear();
    if (c.read) {
      EXPECT_EQ(read(c.cmd, 0x21), 0) << c.cmd;
    } else {
      writedata(c.cmd, 0x21, 0x1234);
    }
    EXPECT_EQ(sim_mon().to_monitor.size(), c.bytes) << c.cmd;
    ASSERT_FALSE(sim_mon().frames.empty());
    EXPECT_EQ(sim_mon().frames.back().cmd, c.cmd);
    EXPECT_EQ(sim_mon().frames.back().read, c.read);
  }
  EXPECT_EQ(sim_mon().frames_ignored, 0);
  EXPECT_EQ(std::vector<uint16_t>(sim_mon().ee, sim_mon().ee + 768), std::vector<uint16_t>(before.ee, before.ee + 768));
  EXPECT_EQ(std::vector<uint16_t>(sim_mon().dac, sim_mon().dac + 64), std::vector<uint16_t>(before.dac, before.dac + 64));
}

// The input-frequency screen's histogram: d = reference - sample + 12,
// rows 1 to 23, every other d an error.
struct histogram {
  int rows[24] = {};
  int errors = 0;
  int16_t reference = 0;
  void sample(uint16_t raw) {
    int d = reference - static_cast<int16_t>(raw) + 12;
    if (d <= 0 || d >= 24) {
      ++errors;
    } else {
      ++rows[d];
    }
  }
};

TEST_F(p4n, jittered_counts_spread_the_histogram) {
  sim_set_signal(32.0, 60.0, true, false);
  sim_set_jitter(3);
  sim_set_seed(7);
  std::vector<uint16_t> first;
  for (int i = 0; i < 200; ++i) first.push_back(read(P_FH_COUNT));
  std::set<uint16_t> seen(first.begin(), first.end());
  EXPECT_EQ(seen, (std::set<uint16_t>{0x8000 | 7997, 0x8000 | 7998, 0x8000 | 7999, 0x8000 | 8000, 0x8000 | 8001,
                                      0x8000 | 8002, 0x8000 | 8003}));
  sim_set_jitter(3);
  sim_set_seed(7);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(read(P_FH_COUNT), first[i]) << i;  // the same seed, the same spread
  sim_set_seed(8);
  std::vector<uint16_t> other;
  for (int i = 0; i < 200; ++i) other.push_back(read(P_FH_COUNT));
  EXPECT_NE(other, first);

  for (int spread : {0, 5, 20}) {
    sim_set_jitter(spread);
    histogram h, v;
    h.reference = static_cast<int16_t>(read(P_FH_COUNT));
    v.reference = static_cast<int16_t>(read(P_FV_COUNT));
    for (int i = 0; i < 400; ++i) {
      h.sample(read(P_FH_COUNT));
      v.sample(read(P_FV_COUNT));
    }
    int used = 0;
    for (int d = 1; d < 24; ++d) used += h.rows[d] > 0;
    if (spread == 0) {
      EXPECT_EQ(h.rows[12], 400);
      EXPECT_EQ(v.rows[12], 400);
    } else if (spread == 5) {
      EXPECT_GE(used, 9);  // the difference of two draws spans up to +-10
      EXPECT_EQ(h.errors + v.errors, 0);
    } else {
      EXPECT_GT(h.errors, 100);
      EXPECT_GT(v.errors, 100);
    }
  }
  sim_set_signal(0.0, 0.0, false, false);
  EXPECT_EQ(read(P_FH_COUNT), 0);  // no signal stays no signal
}

}  // namespace
