// p4nadj's EEPROM image files: 512 bytes, their layout, round trips, and
// the words of a kq5adj image taken as bytes.
#include <gtest/gtest.h>

#include <string>

#include "p4nadj/procs_testkit.h"

namespace {

using image_test = procs_test;

uint16_t pattern(int a) { return static_cast<uint16_t>((a * 7 + 3) & 0xFF); }

TEST_F(image_test, save_writes_512_bytes_sixteen_to_a_line) {
  for (int a = 0; a < 0x300; a++) sim_mon().ee[a] = pattern(a);
  term_script t;
  t.type("img.usp\n");
  image_save();
  std::string file = read_file("img.usp");
  EXPECT_EQ(file.size(), 1600u);
  EXPECT_EQ(file.substr(0, 2 + 48), "\r\n  3  a 11 18 1f 26 2d 34 3b 42 49 50 57 5e 65 6c");
  EXPECT_EQ(file.find("\r\n", file.size() - 48), std::string::npos);  // no line end after the last
  EXPECT_EQ(read_file("P4Nadj.usp"), "img.usp");
  std::string out = t.take();
  EXPECT_NE(out.find("   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n---+------------------------------------------------"
                     "\n  0|  3  a 11"),
            std::string::npos);
  EXPECT_NE(out.find("\n1f0|"), std::string::npos);
  // Only pages 0 and 1 are read.
  for (const std::string& f : frames_from(0)) EXPECT_NE(f.substr(0, 4), "R 53");
  EXPECT_EQ(frame_count(), 512u);
}

TEST_F(image_test, load_writes_back_what_save_read) {
  for (int a = 0; a < 0x200; a++) sim_mon().ee[a] = pattern(a);
  term_script t;
  t.type("img.usp\n");
  image_save();
  for (int a = 0; a < 0x200; a++) sim_mon().ee[a] = 0;
  sim_mon().ee[0x200] = 0x77;
  t.type("\n");  // the remembered name
  image_load();
  for (int a = 0; a < 0x200; a++) ASSERT_EQ(sim_mon().ee[a], pattern(a)) << a;
  EXPECT_EQ(sim_mon().ee[0x200], 0x77);
  // Verify with the same file: the counter and the key prompt only.
  t.take();
  t.type("\nx");
  image_verify();
  EXPECT_EQ(t.take().find("AD:"), std::string::npos);
}

TEST_F(image_test, a_kq5adj_image_loads_as_the_low_bytes_of_its_words) {
  std::string words;
  for (int a = 0; a < 512; a++) {
    if (a % 8 == 0) words += "\r\n";
    char buf[8];
    std::snprintf(buf, sizeof buf, " %4x", 0x1A00 + (a & 0xFF));
    words += buf;
  }
  write_file("kq5.usp", words);
  term_script t;
  t.type("kq5.usp\n");
  image_load();
  EXPECT_EQ(sim_mon().ee[0x005], 0x05);
  EXPECT_EQ(sim_mon().ee[0x1A5], 0xA5);
  // The load screen shows the numbers as read.
  EXPECT_NE(t.take().find("\n  0| 1a00 1a01"), std::string::npos);
  // Verify compares them as 16-bit values.
  t.type("\nx");
  image_verify();
  EXPECT_NE(t.take().find("\rAD:   0  FILE: 1a00    EEPROM:    0\n"), std::string::npos);
}

TEST_F(image_test, a_file_without_512_numbers_writes_nothing) {
  write_file("short.usp", std::string(511 * 3, ' ').replace(0, 3, " ff"));
  term_script t;
  t.type("short.usp\n\n");
  image_load();
  EXPECT_NE(t.take().find(" FILE DATA ERROR !!\nHit return key !  "), std::string::npos);
  EXPECT_TRUE(sim_mon().frames.empty());
}

TEST_F(image_test, load_with_verify_copies_only_the_bytes_outside_the_image_and_checks_every_byte) {
  std::string text;
  for (int a = 0; a < IMAGE_BYTES; a++) {
    if (a % 16 == 0) text += "\r\n";
    text += a == 0x1C9 ? " 1a5" : " 3c";
  }
  write_file("img.usp", text);
  term_script t;
  t.type("img.usp\n");
  for (int a = 0x200; a < 0x300; a++) sim_mon().ee[a] = static_cast<uint16_t>(a & 0xFF);
  link_verify_all(ee_write_checks, ee_write_check_count, measured_reads, measured_read_count);
  image_load();
  link_verify_all(nullptr, 0, nullptr, 0);

  EXPECT_EQ(sim_mon().ee[0x1C9], 0xA5);
  EXPECT_EQ(sim_mon().ee[0x1C8], 0x3C);
  EXPECT_EQ(writes_from(0).size(), 512u);
  // Before the first write only the bytes the image leaves alone (page 2)
  // are read for the copy, twice each; then the writes without read-back;
  // then the whole EEPROM, past the image's 512 bytes, read once.
  auto frames = frames_from(0);
  ASSERT_EQ(frames.size(), 2u * 256u + 512u + 768u);
  EXPECT_EQ(frames[0], "R 53 00");
  EXPECT_EQ(frames[1], "R 53 00");
  const std::size_t load = 2 * 256;
  EXPECT_EQ(frames[load + 0x1C9], "W 12 c9 00a5");
  EXPECT_EQ(frames[load + 512 + 0x1C9], "R 52 c9");
  EXPECT_EQ(frames.back(), "R 53 ff");
}

}  // namespace
