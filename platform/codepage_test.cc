/*
 * Checks the two byte filters for names and text on a terminal by comparing exact output bytes.
 * One helper feeds utf8_map a list of chunks with a single held flag carried between them, then
 * flushes; the other runs name_for_screen into a buffer of a chosen size.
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
    // Worst case is a held 0x81 let go as one byte, then three bytes for each input byte.
    std::string buf(3 * c.size() + 1, '\0');
    buf.resize(utf8_map(c.data(), c.size(), &held, buf.data()));
    out += buf;
  }
  // The closing call has no input, so it writes at most the one held 0x81.
  std::string buf(4, '\0');
  buf.resize(utf8_map(nullptr, 0, &held, buf.data()));
  EXPECT_FALSE(held);
  return out + buf;
}

TEST(utf8_map, dot_and_full_width_blank) {
  // The literal is split because a hex escape would otherwise swallow the following b as another
  // digit.
  EXPECT_EQ(map_chunks({"a\xa5" "b"}), "a\xef\xbd\xa5" "b");
  EXPECT_EQ(map_chunks({"\x81\x40x"}), "\xe3\x80\x80x");
  EXPECT_EQ(map_chunks({"\x81"}), "\x81");
  EXPECT_EQ(map_chunks({"\x81", "\x40"}), "\xe3\x80\x80");  // split across flushes
  EXPECT_EQ(map_chunks({"z\x81", "y"}), "z\x81y");
  // The second 0x81 releases the first, then is held itself until 0x40 completes the blank.
  EXPECT_EQ(map_chunks({"\x81", "\x81", "\x40"}), "\x81\xe3\x80\x80");
  EXPECT_EQ(map_chunks({"\x81\x81\x40"}), "\x81\xe3\x80\x80");
  EXPECT_EQ(map_chunks({"\x1b[2J plain \x82\x41"}), "\x1b[2J plain \x82\x41");
}

std::string shown(const std::string& name, bool utf8, std::size_t size = 256) {
  std::string out(size, 'Z');
  out.resize(name_for_screen(name.c_str(), utf8, out.data(), size));
  return out;
}

TEST(name_for_screen, controls_and_what_cannot_be_drawn_show_as_question_marks) {
  const struct {
    std::string name;
    bool utf8;
    std::string out;
  } cases[] = {
      {"KQ5.usp", true, "KQ5.usp"},
      {"\x1b]2;TITLE\x07.usp", true, "?]2;TITLE?.usp"},
      {"a\tb\rc\x7f", false, "a?b?c?"},
      {"caf\xe9.usp", true, "caf?.usp"},            // Latin-1
      {"caf\xc3\xa9.usp", true, "caf\xc3\xa9.usp"},  // UTF-8
      {"\xc2\x9b" "2J", true, "??2J"},               // a C1 control in UTF-8
      {"\xe2\x82", true, "??"},                      // a character cut short
      {"\xc2\xa5", true, "?\xa5"},  // the code page would rewrite its 0xA5: then its own dot
      {"a\xa5" "b\x81\x40", true, "a\xa5" "b\x81\x40"},  // the code page's own
      {"caf\xe9\x9b", false, "caf\xe9?"},            // another terminal: C1 controls only
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.name, c.utf8), c.out) << c.name;
  EXPECT_EQ(shown("abcdef", true, 4), "abc");
  // With two bytes out, a two-byte character would reach size 4 and leave no room for the
  // terminating zero.
  EXPECT_EQ(shown("ab\xc3\xa9", true, 4), "ab");  // a character is never cut
}

}  // namespace
