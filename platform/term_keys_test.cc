#include "platform/term_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Feeds the chunks one after another; between chunks "|" means that no
// further byte came within the sequence timeout.
std::string translate(const std::vector<std::string>& chunks) {
  key_translator k;
  std::string out;
  auto drain = [&] {
    while (k.ready()) out += static_cast<char>(k.take());
  };
  for (const auto& c : chunks) {
    if (c == "|") {
      k.timeout();
      drain();
      continue;
    }
    for (unsigned char b : c) {
      k.feed(b);
      drain();
    }
  }
  return out;
}

// True when key_get drops this extended code (it maps only these).
bool dropped_by_key_get(unsigned char code) {
  for (unsigned char m : {72, 11, 80, 10, 75, 8, 77, 12})
    if (code == m) return false;
  return true;
}

TEST(key_translator, cursor_keys_in_both_forms_become_extended_codes) {
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"\x1b[A", "\0\x48"s}, {"\x1b[B", "\0\x50"s}, {"\x1b[C", "\0\x4d"s}, {"\x1b[D", "\0\x4b"s},
      {"\x1bOA", "\0\x48"s}, {"\x1bOB", "\0\x50"s}, {"\x1bOC", "\0\x4d"s}, {"\x1bOD", "\0\x4b"s},
      {"\x1b[1;5A", "\0\x48"s},  // with a modifier
      {"\x7f", "\x08"}, {"\x08", "\x08"}, {"\r", "\r"}, {"a", "a"},
      {"\0"s, "\0\0"s},                  // a typed NUL cannot pair with the next key
      {"\x1b<", "\x1b<"}, {"\x1b^", "\x1b^"},  // the console's own pairs pass
  };
  for (auto& c : cases) EXPECT_EQ(translate({c.in}), c.out) << testing::PrintToString(c.in);
}

TEST(key_translator, other_sequences_become_codes_key_get_drops) {
  for (std::string seq : {"\x1b[H", "\x1b[F", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~", "\x1b[15~", "\x1b[24~",
                          "\x1bOP", "\x1bOS", "\x1b[Z", "\x1b[99~", "\x1b[1;2Q", "\x1b[E", "\x1bOx",
                          "\x1b[[A", "\x1b[[E"}) {  // the Linux console's F1 and F5
    std::string out = translate({seq, "x"});
    ASSERT_EQ(out.size(), 3u) << testing::PrintToString(seq);
    EXPECT_EQ(out[0], '\0');
    EXPECT_TRUE(dropped_by_key_get(static_cast<unsigned char>(out[1]))) << testing::PrintToString(seq);
    EXPECT_EQ(out[2], 'x');
  }
}

TEST(key_translator, escape_alone_and_twice) {
  EXPECT_EQ(translate({"\x1b", "|"}), "\x1b");
  EXPECT_EQ(translate({"\x1b", "|", "\x1b", "|"}), "\x1b\x1b");
  EXPECT_EQ(translate({"\x1b\x1b", "|"}), "\x1b\x1b");
  EXPECT_EQ(translate({"\x1b"}), "");  // still waiting for the rest
  // ESC and then a cursor key a little later: ESC, then the key.
  EXPECT_EQ(translate({"\x1b", "|", "\x1b[A"}), "\x1b\0\x48"s);
  // ESC [ typed as two keys, then nothing.
  EXPECT_EQ(translate({"\x1b[", "|"}), "\x1b[");
  EXPECT_EQ(translate({"\x1b[1;", "|", "z"}), "\0\0z"s);
  EXPECT_EQ(translate({"\x1b[[", "|", "E"}), "\0\0E"s);  // a cut-off Linux console F key
}

TEST(key_translator, split_sequences_and_typed_ahead_order) {
  EXPECT_EQ(translate({"\x1b", "[", "A"}), "\0\x48"s);
  EXPECT_EQ(translate({"\x1b[", "1;2", "B"}), "\0\x50"s);
  EXPECT_EQ(translate({"ab\x1b[Ac\x1bOD\r\x7f" "q"}), "ab\0\x48" "c\0\x4b\r\x08q"s);
  EXPECT_EQ(translate({"\x1bx"}), "\x1bx");
  // A control byte inside a sequence ends it and is kept.
  EXPECT_EQ(translate({"\x1b[1\r"}), "\0\0\r"s);
  EXPECT_EQ(translate({"\x1b[\x1b[A"}), "\0\0\0\x48"s);
  // An overlong parameter list still ends at its final byte.
  EXPECT_EQ(translate({"\x1b[" + std::string(40, '1') + "~k"}), "\0\0k"s);
}

}  // namespace
