// V.OSC adjustment and interpolation, through the link and the simulated
// monitor.
#include "kq5adj/special_fixture.h"

namespace {

class vosc : public special_env {
 protected:
  void SetUp() override {
    special_env::SetUp();
    // As loaded at start-up from vsrintp.dat.
    const intp_timing_rec timings[4] = {{31.5f, 60.0f}, {48.4f, 60.0f}, {68.7f, 85.0f}, {91.1f, 85.0f}};
    for (int p = 0; p < 4; p++) intp_timing[p] = timings[p];
  }

  // fV counts (word 8) and V.OSC words (word 9) of the four points.
  static void points(const uint16_t x[4], const uint16_t w[4]) {
    for (int p = 0; p < 4; p++) {
      sim_mon().ee[0x10 * p + 8] = x[p];
      sim_mon().ee[0x10 * p + 9] = w[p];
    }
  }
};

struct line_case {
  uint16_t x[4];
  uint16_t w[4];
  uint16_t y0, y2;  // expected low bytes of INTP[0] and INTP[2]
};

TEST_F(vosc, interpolation_on_the_line_over_vertical_frequency) {
  const line_case cases[] = {
      // The worked example: 92 and 124.
      {{25000, 20000, 12500, 10000}, {0x1200, 0xAB64, 0x3400, 0xCD8C}, 92, 124},
      // 83.9 is stored as 83.
      {{33473, 20000, 12500, 10000}, {0x1200, 0xAB64, 0x3400, 0xCD8C}, 83, 124},
      // Y0 above 255 stores 255; Y2 below 0 stores 0.
      {{40000, 20000, 5000, 10000}, {0x1200, 0xABFA, 0x3411, 0xCD64}, 255, 0},
      // Y2 above 255 stores 255.
      {{20000, 20000, 5000, 10000}, {0x1299, 0xAB64, 0x3411, 0xCDFA}, 100, 255},
      // The numerator is formed in single precision: at X0 = X3 the result
      // lies just below Y3 = 32 and is stored as 31.
      {{12941, 26829, 12941, 12941}, {0x0000, 0x0041, 0x0000, 0x0020}, 31, 32},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.x[0]);
    sim_mon().frames.clear();
    points(c.x, c.w);
    vosc_interpolate();
    std::vector<ee_write> expect = {
        {0x09, static_cast<uint16_t>((c.w[0] & 0xFF00) | c.y0)},
        {0x19, c.w[1]},
        {0x29, static_cast<uint16_t>((c.w[2] & 0xFF00) | c.y2)},
        {0x39, c.w[3]},
    };
    EXPECT_EQ(ee_writes(), expect);
  }
}

struct undefined_case {
  uint16_t x[4];
  std::vector<uint16_t> written;
  const char* named;
};

TEST_F(vosc, undefined_points_keep_their_word_and_the_operator_is_told) {
  const undefined_case cases[] = {
      {{0, 20000, 12500, 10000}, {0x19, 0x29, 0x39}, "impossible !! INTP[0] unchanged \n"},
      {{25000, 20000, 0, 10000}, {0x09, 0x19, 0x39}, "impossible !! INTP[2] unchanged \n"},
      {{25000, 15000, 12500, 15000}, {0x19, 0x39}, "impossible !! INTP[0] INTP[2] unchanged \n"},
      {{0, 0, 0, 0}, {0x19, 0x39}, "impossible !! INTP[0] INTP[2] unchanged \n"},
  };
  const uint16_t w[4] = {0x1211, 0xAB64, 0x3433, 0xCD8C};
  for (const undefined_case& c : cases) {
    SCOPED_TRACE(c.named);
    sim_mon().frames.clear();
    points(c.x, w);
    t.type("\n");
    vosc_interpolate();
    std::string out = t.take();
    std::vector<uint16_t> addresses;
    for (const ee_write& e : ee_writes()) addresses.push_back(e.address);
    EXPECT_EQ(addresses, c.written);
    EXPECT_EQ(sim_mon().ee[0x09] & 0xFF00, 0x1200);
    EXPECT_NE(out.find(std::string("<< WARNING !! >>  V.OSC interpolation ") + c.named), std::string::npos);
    EXPECT_EQ(t.pos, t.input.size());  // the Return was waited for
  }
}

TEST_F(vosc, leaving_the_point_menu_at_once_rewrites_all_four_words) {
  const uint16_t x[4] = {25000, 20000, 12500, 10000};
  const uint16_t w[4] = {0x1200, 0xAB64, 0x3400, 0xCD8C};
  points(x, w);
  t.type("e");
  vosc_menu();
  std::string out = t.take();
  EXPECT_NE(out.find("<< KQ5 ADJUST PROGRAM    V.OSC MENU  >>     ( e:exit )      <Ver9.2>"), std::string::npos);
  EXPECT_NE(out.find("VSR2"), std::string::npos);
  EXPECT_NE(out.find("VSR4"), std::string::npos);
  EXPECT_EQ(ee_writes(), (std::vector<ee_write>{{0x09, 0x125C}, {0x19, 0xAB64}, {0x29, 0x347C}, {0x39, 0xCD8C}}));
}

TEST_F(vosc, adjusting_vsr2_and_vsr4_stores_and_interpolates) {
  const uint16_t x[4] = {16667, 16667, 11765, 11765};
  const uint16_t w[4] = {0x1100, 0x2200, 0x3300, 0x4400};
  points(x, w);
  sim_mon().dac[0x13] = 0x50;

  // VSR2 at its timing: choose it, Return at the timing prompt, choose
  // V.OSC, two steps up, Return ends editing, 'e' stores, 'e' leaves.
  sim_set_signal(48.4, 60.0, true, true);
  t.type("\r\n\r" + KS_UP + KS_UP + "\r" + "e" + "e");
  vosc_menu();
  std::string out = t.take();
  EXPECT_NE(out.find("fH=(   48.40kHz)  fV=(60.0Hz) \nPlease input 'THIS' timing . Then HIT RETURN key !!"),
            std::string::npos);
  EXPECT_EQ(dac_writes(0x13), (std::vector<uint16_t>{0x51, 0x52}));
  EXPECT_EQ(sim_mon().ee[0x19], 0x2252);
  // Same fV counts as the adjusted points: INTP[0] follows VSR2 and
  // INTP[2] follows VSR4.
  EXPECT_EQ(sim_mon().ee[0x09], 0x1152);
  EXPECT_EQ(sim_mon().ee[0x29], 0x3300);

  // VSR4 (the bar remembers VSR2; Right moves to VSR4). ESC before any
  // editing key changes nothing; two steps down.
  sim_mon().frames.clear();
  sim_set_signal(91.1, 85.0, true, true);
  t.type(KS_RIGHT + "\r\n\r" + "\x1b\x1b" + KS_DOWN + KS_LEFT + "\r" + "e" + "e");
  vosc_menu();
  EXPECT_EQ(dac_writes(0x13), (std::vector<uint16_t>{0x51, 0x50}));
  EXPECT_EQ(sim_mon().ee[0x39], 0x4450);
  EXPECT_EQ(sim_mon().ee[0x29], 0x3350);
  EXPECT_EQ(sim_mon().ee[0x19], 0x2252);
  EXPECT_EQ(sim_mon().ee[0x09], 0x1152);
}

TEST_F(vosc, register_is_held_at_255_and_0) {
  const uint16_t x[4] = {16667, 16667, 11765, 11765};
  const uint16_t w[4] = {0, 0, 0, 0};
  points(x, w);
  sim_set_signal(48.4, 60.0, true, true);
  sim_mon().dac[0x13] = 0xFF;
  t.type("\r\n\r" + KS_UP + KS_RIGHT + "\re" + "e");
  vosc_menu();
  EXPECT_EQ(dac_writes(0x13), (std::vector<uint16_t>{0xFF, 0xFF}));
  EXPECT_EQ(sim_mon().ee[0x19], 0x00FF);

  sim_mon().frames.clear();
  sim_mon().dac[0x13] = 0x00;
  t.type("\r\n\r" + KS_DOWN + "\re" + "e");
  vosc_menu();
  EXPECT_EQ(dac_writes(0x13), (std::vector<uint16_t>{0x00}));
  EXPECT_EQ(sim_mon().ee[0x19], 0x0000);
}

TEST_F(vosc, wrong_timing_warns_and_stores_only_the_interpolation) {
  const uint16_t x[4] = {25000, 20000, 12500, 10000};
  const uint16_t w[4] = {0x1200, 0xAB64, 0x3400, 0xCD8C};
  struct {
    double fh, fv;
    const char* warning;
  } cases[] = {
      {31.5, 60.0, "<< WARNING !! >>  Horiz. sync Error !! \n"},
      {48.4, 85.0, "<< WARNING !! >>  Vert. sync Error !! \n"},
      {0.0, 0.0, "<< WARNING !! >>  Horiz. sync Error !! \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    sim_mon().frames.clear();
    points(x, w);
    sim_set_signal(c.fh, c.fv, true, true);
    t.type("\r\n\ne");
    vosc_menu();
    EXPECT_NE(t.take().find(c.warning), std::string::npos);
    EXPECT_TRUE(dac_writes(0x13).empty());
    EXPECT_EQ(ee_writes().size(), 4u);
    EXPECT_EQ(sim_mon().ee[0x19], 0xAB64);
  }
}

}  // namespace
