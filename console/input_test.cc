#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "testsupport/term_script.h"

namespace {

using namespace std::string_literals;

TEST(input, line_get_stores_up_to_and_including_the_line_feed) {
  term_script t;
  t.type("abc\nrest\n");
  char buf[16];
  std::memset(buf, '#', sizeof buf);
  line_get(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, 5), "abc\n#");
  EXPECT_EQ(con_getc(), 'r');
}

TEST(input, line_get_stops_storing_at_the_buffer_end_but_reads_the_line) {
  term_script t;
  t.type("0123456789\nX");
  char buf[8] = {};
  char guard[4];
  std::memset(guard, '#', sizeof guard);
  line_get(buf, 4);
  EXPECT_EQ(std::string(buf, 8), "0123"s + std::string(4, '\0'));
  EXPECT_EQ(con_getc(), 'X');  // the rest of the long line was read
  EXPECT_EQ(std::string(guard, 4), "####");
}

TEST(input, line_reads_stop_at_the_end_of_input) {
  term_script t;
  t.type("ab");
  char buf[8] = {};
  line_get(buf, sizeof buf);
  EXPECT_EQ(std::string(buf), "ab");

  term_script u;
  u.type("xy");
  EXPECT_EQ(line_get_flag(buf, sizeof buf), 1);
  term_script v;
  EXPECT_EQ(line_get_flag(buf, sizeof buf), 0);
  term_script w;
  w.type("zz");
  line_skip();
  EXPECT_EQ(w.pos, 2u);
}

TEST(input, a_read_after_the_end_of_input_ends_the_program) {
  EXPECT_EXIT(
      {
        term_script t;
        t.end_expected = true;
        t.type("y");
        char buf[4];
        line_get(buf, sizeof buf);  // meets the end of input
        line_skip();                // reads again
      },
      testing::ExitedWithCode(0), "");
}

TEST(input, line_get_flag_tells_an_empty_line) {
  term_script t;
  t.type("\n5\n");
  char buf[4] = {};
  EXPECT_EQ(line_get_flag(buf, sizeof buf), 0);
  EXPECT_EQ(buf[0], '\n');
  EXPECT_EQ(line_get_flag(buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf, 2), "5\n");
}

TEST(input, line_skip_discards_through_the_line_feed) {
  term_script t;
  t.type("anything at all\nn\n");
  line_skip();
  EXPECT_EQ(con_getc(), 'n');
  // A y/n answer of Return alone: the first character is the line feed and
  // line_skip then takes a whole further line.
  term_script u;
  u.type("\nsecond\nz");
  EXPECT_EQ(con_getc(), '\n');
  line_skip();
  EXPECT_EQ(con_getc(), 'z');
}

TEST(input, wait_any_key_prompts_and_returns_the_first_key) {
  term_script t;
  t.type("x\n");
  EXPECT_EQ(wait_any_key(), 'x');
  EXPECT_EQ(t.take(), "\x1b[5;46mHit any key\x1b[m > ");
  EXPECT_EQ(t.pos, 1u);  // no Return needed
  // A cursor or function key is taken whole: nothing of it is left for
  // the next screen (PgDn's second code would be 'Q').
  term_script u;
  u.type(std::string("\0Q", 2) + "k");
  EXPECT_EQ(wait_any_key(), 0);
  EXPECT_EQ(key_poll(), 'k');
}

TEST(input, key_poll_never_waits) {
  term_script t;
  EXPECT_EQ(key_poll(), 0);
  t.type("k");
  EXPECT_EQ(key_poll(), 'k');
  EXPECT_EQ(key_poll(), 0);
  t.type(KS_DOWN);
  EXPECT_EQ(key_poll(), 0);
  EXPECT_EQ(key_poll(), 80);
  EXPECT_EQ(key_poll(), 0);
}

}  // namespace
