// The EEPROM access layer: pages, parameters, masks and the byte order of
// 16-bit values.
#include <gtest/gtest.h>

#include "p4nadj/procs_testkit.h"

namespace {

using eeprom_test = procs_test;

TEST_F(eeprom_test, reads_carry_the_page_offset) {
  struct {
    uint16_t address;
    const char* frame;
  } cases[] = {{0x000, "R 51 00"}, {0x0FF, "R 51 ff"}, {0x100, "R 52 00"}, {0x1C9, "R 52 c9"},
               {0x2C4, "R 53 c4"}, {0x2FF, "R 53 ff"}};
  for (const auto& c : cases) {
    std::size_t from = frame_count();
    sim_mon().ee[c.address] = 0x5A;
    EXPECT_EQ(eeprom_read_field(c.address, MASK_BYTE), 0x5A) << c.frame;
    EXPECT_EQ(frames_from(from), std::vector<std::string>{c.frame});
  }
  // Only the low byte of the answer is the EEPROM byte.
  sim_answer_next(0x12A5);
  EXPECT_EQ(eeprom_read_field(0x10, MASK_BYTE), 0xA5);
}

TEST_F(eeprom_test, writes_carry_the_full_address_and_the_byte) {
  struct {
    uint16_t address;
    const char* frame;
  } cases[] = {{0x0FF, "W 11 ff 0034"}, {0x100, "W 12 00 0034"}, {0x1C9, "W 12 c9 0034"}, {0x2C4, "W 13 c4 0034"}};
  for (const auto& c : cases) {
    std::size_t from = frame_count();
    eeprom_write_field(c.address, MASK_BYTE, 0x1234);
    EXPECT_EQ(frames_from(from), std::vector<std::string>{c.frame});
    EXPECT_EQ(sim_mon().ee[c.address], 0x34) << c.frame;
  }
  // The full address shows in the frame the link reports; the monitor
  // receives its low byte.
  std::size_t from = frame_count();
  eeprom_write_field(0x3C, MASK_WORD, 0x1234);
  EXPECT_EQ(frames_from(from), (std::vector<std::string>{"W 11 3c 0012", "W 11 3d 0034"}));
  EXPECT_EQ(sim_mon().ee[0x3C], 0x12);
  EXPECT_EQ(sim_mon().ee[0x3D], 0x34);
}

TEST_F(eeprom_test, nothing_is_sent_outside_the_eeprom) {
  EXPECT_EQ(eeprom_read_field(0x300, MASK_BYTE), 0);
  EXPECT_EQ(eeprom_read_field(0xFFFF, MASK_BYTE), 0);
  eeprom_write_byte(0x300, 1);
  eeprom_write_field(0x2FF, MASK_WORD, 0xABCD);  // the low byte would land at 0x300
  EXPECT_EQ(frames_from(0), std::vector<std::string>{"W 13 ff 00ab"});
}

TEST_F(eeprom_test, interpolation_blocks_are_twelve_bytes_apart) {
  intp_read(3, 11, MASK_BYTE);
  intp_write(1, 0, MASK_WORD, 0x1F40);
  EXPECT_EQ(frames_from(0), (std::vector<std::string>{"R 51 2f", "W 11 0c 001f", "W 11 0d 0040"}));
}

}  // namespace
