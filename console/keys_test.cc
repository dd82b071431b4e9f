#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "testsupport/term_script.h"

namespace {

using namespace std::string_literals;

TEST(keys, key_get_maps_the_dos_key_codes) {
  struct {
    std::string typed;
    int16_t key;
    std::size_t left;  // bytes of the script still unread afterwards
  } cases[] = {
      {"\x1b\x1b"s, 27, 0},
      {"\x1b<"s, KEY_LEFT, 0},
      {"\x1b>"s, KEY_RIGHT, 0},
      {"\x1b^"s, KEY_UP, 0},
      {"\x1b_"s, KEY_DOWN, 0},
      {KS_UP, KEY_UP, 0},
      {KS_DOWN, KEY_DOWN, 0},
      {KS_LEFT, KEY_LEFT, 0},
      {KS_RIGHT, KEY_RIGHT, 0},
      {"\0\x0b"s, KEY_UP, 0},
      {"\0\x0a"s, KEY_DOWN, 0},
      {"\0\x08"s, KEY_LEFT, 0},
      {"\0\x0c"s, KEY_RIGHT, 0},
      // Plain characters come back as themselves, cursor codes included.
      {"\r"s, 13, 0},
      {"\x08"s, 8, 0},
      {"\n"s, 10, 0},
      {"\x0b"s, 11, 0},
      {"\x0c"s, 12, 0},
      {"E"s, 'E', 0},
      {"\x7f"s, 0x7f, 0},
      // Unknown pairs are dropped and the next key is read.
      {"\x1b" "a" "x"s, 'x', 0},
      {"\0\x3b" "y"s, 'y', 0},   // F1
      {"\0\x47\0\x4f" "z"s, 'z', 0},  // Home, End
      {"\x1b\x1b\x1b\x1b"s, 27, 2},
      {"\x1bq\x1b\x1b"s, 27, 0},
  };
  for (auto& c : cases) {
    term_script t;
    t.type(c.typed);
    EXPECT_EQ(key_get(), c.key) << testing::PrintToString(c.typed);
    EXPECT_EQ(t.input.size() - t.pos, c.left) << testing::PrintToString(c.typed);
  }
}

TEST(keys, key_get_ends_the_program_at_the_end_of_input) {
  EXPECT_EXIT(
      {
        term_script t;
        t.end_expected = true;
        t.type("\x1b");  // a lone ESC, then nothing more
        key_get();
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
