/*
 * Feeds utf8_map chunk by chunk with one held flag and compares the joined output, so pairs split
 * between calls are covered too.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string map_chunks(const std::vector<std::string>& chunks) {
  bool held = false;
  std::string out;
  for (const auto& c : chunks) {
    std::string buf(3 * c.size() + 1, '\0');
    buf.resize(utf8_map(c.data(), c.size(), &held, buf.data()));
    out += buf;
  }
  // The closing null call releases a trailing 0x81, after which the flag must be clear.
  std::string buf(4, '\0');
  buf.resize(utf8_map(nullptr, 0, &held, buf.data()));
  EXPECT_FALSE(held);
  return out + buf;
}

TEST(utf8_map, dot_and_full_width_blank) {
  // The literals are split because the hex escape would otherwise take in the b.
  EXPECT_EQ(map_chunks({"a\xa5" "b"}), "a\xef\xbd\xa5" "b");
  EXPECT_EQ(map_chunks({"\x81\x40x"}), "\xe3\x80\x80x");
  EXPECT_EQ(map_chunks({"\x81"}), "\x81");
  EXPECT_EQ(map_chunks({"\x81", "\x40"}), "\xe3\x80\x80");  // split across flushes
  EXPECT_EQ(map_chunks({"z\x81", "y"}), "z\x81y");
  EXPECT_EQ(map_chunks({"\x81", "\x81", "\x40"}), "\x81\xe3\x80\x80");
  EXPECT_EQ(map_chunks({"\x81\x81\x40"}), "\x81\xe3\x80\x80");
  EXPECT_EQ(map_chunks({"\x1b[2J plain \x82\x41"}), "\x1b[2J plain \x82\x41");
}

}  // namespace
