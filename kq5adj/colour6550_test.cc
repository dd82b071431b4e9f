// 6550K colour calculation and the EEPROM byte access, through the link
// and the simulated monitor.
#include "kq5adj/special_fixture.h"

namespace {

class colour6550 : public special_env {
 protected:
  void SetUp() override {
    special_env::SetUp();
    sim_mon().ee[0x58] = 0xA011;  // red 9300K 0xA0, low light 0x11
    sim_mon().ee[0x59] = 0xC822;  // green 9300K 200
    sim_mon().ee[0x5A] = 0xC933;  // blue 9300K 201
    sim_mon().ee[0x5B] = 0x0044;
    sim_mon().ee[0x5C] = 0x0155;
    sim_mon().ee[0x5D] = 0x0266;
  }
};

struct product_case {
  const char* factors;  // col_6550.dat
  uint16_t green, blue;
};

TEST_F(colour6550, products_are_single_precision_truncated_and_held_at_255) {
  // 200 x 0.9 is exactly 180 in single precision (a double product would
  // truncate to 179); above 255 the byte is held at 255, not wrapped.
  const product_case cases[] = {
      {"0.9 0.9", 180, 180},   {"0.905\r\n0.75\r\n", 181, 150}, {"0.75 0.9", 150, 180},
      {"1.2 1.5", 240, 255},   {"1.3 2.0 ignored", 255, 255},   {"0 -1.5", 0, 0},
      {"0.9 0.75\x1a", 180, 150},
      // As "%f" reads them: any number of leading zeros, text stuck to the
      // last number.
      {"0000000000000000000000000000000000000000000000000000000000000000000000.9 0.75green", 180, 150},
  };
  for (const product_case& c : cases) {
    SCOPED_TRACE(c.factors);
    sim_mon().frames.clear();
    file("col_6550.dat", c.factors);
    t.type("y\n\n");
    colour_6550_calc();
    std::string out = t.take();
    EXPECT_EQ(sim_mon().ee[0x5B], 0xA044);  // red copied, low light kept
    EXPECT_EQ(sim_mon().ee[0x5C], (c.green << 8) | 0x55);
    EXPECT_EQ(sim_mon().ee[0x5D], (c.blue << 8) | 0x66);
    EXPECT_EQ(sim_mon().ee[0x58], 0xA011);
    EXPECT_EQ(sim_mon().ee[0x59], 0xC822);
    EXPECT_EQ(sim_mon().ee[0x5A], 0xC933);
    EXPECT_EQ(ee_writes().size(), 3u);
    EXPECT_NE(out.find("Calculate COLOR 6550K data automatically . OK (y/n) ? -> \nfinished . ( Hit return key ) "),
              std::string::npos);
  }
}

TEST_F(colour6550, link_traffic_is_three_reads_then_read_write_pairs_in_order) {
  file("col_6550.dat", "0.9 0.9");
  t.type("Y\n\n");
  colour_6550_calc();
  const auto& f = sim_mon().frames;
  ASSERT_EQ(f.size(), 9u);
  const uint8_t params[] = {0x58, 0x59, 0x5A, 0x5B, 0x5B, 0x5C, 0x5C, 0x5D, 0x5D};
  for (std::size_t i = 0; i < 9; i++) {
    bool read = i < 3 || i % 2 == 1;
    EXPECT_EQ(f[i].read, read) << i;
    EXPECT_EQ(f[i].cmd, read ? CMD_EE_READ0 : CMD_EE_WRITE0) << i;
    EXPECT_EQ(f[i].param, params[i]) << i;
  }
}

TEST_F(colour6550, n_cancels_without_link_traffic_and_an_empty_answer_takes_one_more_line) {
  file("col_6550.dat", "0.9 0.9");
  t.type("N\n");
  colour_6550_calc();
  EXPECT_TRUE(sim_mon().frames.empty());
  t.type("no thanks\n");
  colour_6550_calc();
  EXPECT_TRUE(sim_mon().frames.empty());

  // Return alone: the next line is swallowed too and the run goes on.
  t.type("\nn\n\n");
  colour_6550_calc();
  EXPECT_EQ(sim_mon().ee[0x5C], (180 << 8) | 0x55);
}

TEST_F(colour6550, missing_or_bad_factor_file_writes_nothing) {
  colour_6550_calc();
  EXPECT_NE(t.take().find("make [COL_6550.DAT] !!!\n"), std::string::npos);

  // The stations' "%f" took no inf, nan or hexadecimal float.
  const char* bad[] = {"",          "0.9",       "0.9 green",  "green 0.9", "0.9 1e39", "0.9 -", "0.9, 0.8",
                       "nan 0.780", "0.920 inf", "0x1p3 0.9", "-Infinity 0.9"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    file("col_6550.dat", text);
    t.type("\n");
    colour_6550_calc();
    std::string out = t.take();
    EXPECT_NE(out.find("<COL_6550.DAT> File format error !!\nHit return key !  "), std::string::npos);
    EXPECT_EQ(out.find("(y/n)"), std::string::npos);
  }
  EXPECT_TRUE(sim_mon().frames.empty());
}

TEST_F(colour6550, byte_access_selectors) {
  sim_mon().ee[0x20] = 0x1234;
  uint16_t v = 0xBEEF;
  eeprom_byte_get(0x20, 0, &v);
  EXPECT_EQ(v, 0x34);
  eeprom_byte_get(0x20, 1, &v);
  EXPECT_EQ(v, 0x12);
  eeprom_byte_get(0x20, 2, &v);
  EXPECT_EQ(v, 0x12);  // untouched

  eeprom_byte_put(0x20, 0, 0x1AB);  // low 8 bits only
  EXPECT_EQ(sim_mon().ee[0x20], 0x12AB);
  eeprom_byte_put(0x20, 1, 0x56);
  EXPECT_EQ(sim_mon().ee[0x20], 0x56AB);
  sim_mon().frames.clear();
  eeprom_byte_put(0x20, 2, 0x77);
  EXPECT_TRUE(ee_writes().empty());
  EXPECT_EQ(sim_mon().ee[0x20], 0x56AB);
}

}  // namespace
