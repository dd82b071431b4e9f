// p4nadj's image load with verify after write: each byte read back with
// the page's read command, and a file value wider than a byte taken as its
// low byte (the load ends, nothing is written twice).
#include "p4nadj/procs_testkit.h"

namespace {

TEST_F(procs_test, image_load_with_verify_reads_each_byte_back) {
  std::string text;
  for (int a = 0; a < IMAGE_BYTES; a++) {
    if (a % 16 == 0) text += "\r\n";
    text += a == 0x1C9 ? " 1a5" : " 3c";
  }
  write_file("img.usp", text);
  term_script t;
  t.type("img.usp\n");
  link_verify_writes(ee_write_checks, ee_write_check_count);
  image_load();
  link_verify_writes(nullptr, 0);

  EXPECT_EQ(sim_mon().ee[0x1C9], 0xA5);
  EXPECT_EQ(sim_mon().ee[0x1C8], 0x3C);
  EXPECT_EQ(writes_from(0).size(), 512u);
  // The write, its read-back; the whole image is read once more at the end.
  auto frames = frames_from(0);
  ASSERT_EQ(frames.size(), 3u * 512u);
  EXPECT_EQ(frames[2 * 0x1C9], "W 12 c9 00a5");
  EXPECT_EQ(frames[2 * 0x1C9 + 1], "R 52 c9");
  EXPECT_EQ(frames[2 * 512 + 0x1C9], "R 52 c9");
}

}  // namespace
