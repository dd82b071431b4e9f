// The service screens through the link and the simulated monitor: the
// input-frequency histogram, the EEPROM read and write screens and the
// listing.
#include <cstring>
#include <deque>

#include "p4nadj/procs_testkit.h"

namespace {

// A terminal on which the operator types only after the screen has polled
// the keyboard a while: quiet[0] polls find no key, the next one finds
// the next typed key, then quiet[1] polls find none, and so on. With the
// typed keys used up the input has ended, and a poll says so at once (the
// read then meets the end), as on a closed terminal.
struct polled_terminal : term_script {
  std::deque<int> quiet;
  bool key_ready() override {
    if (!quiet.empty() && quiet.front() > 0) {
      quiet.front()--;
      return false;
    }
    if (!quiet.empty()) quiet.pop_front();
    return true;
  }
};

struct service : procs_test {
  polled_terminal t;

  static std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
  }

  // The next case: no frames so far, and only these keys typed.
  void next_case(const std::string& typed) {
    sim_mon().frames.clear();
    t.input.clear();
    t.pos = 0;
    t.type(typed);
  }

  // The monitor answers the reference reads and then each pass's two
  // samples with these counts.
  static void counts(int16_t h_ref, int16_t v_ref, const std::vector<std::pair<int16_t, int16_t>>& samples) {
    sim_answer_next(static_cast<uint16_t>(h_ref));
    sim_answer_next(static_cast<uint16_t>(v_ref));
    for (const auto& s : samples) {
      sim_answer_next(static_cast<uint16_t>(s.first));
      sim_answer_next(static_cast<uint16_t>(s.second));
    }
  }
};

const char HIT_ANY_KEY[] = "\x1b[5;46mHit any key\x1b[m > ";

// ---- input frequencies ------------------------------------------------------------

TEST_F(service, input_freq_rows_follow_the_distance_from_the_reference) {
  // Horizontal reference 1000, vertical 500. Row d = reference - sample + 12:
  // the reference on row 12, 11 below it on row 23 and 11 above on row 1;
  // 12 away either way (d = 0 or 24) is an error, shown on row 23.
  counts(1000, 500, {{1000, 500}, {989, 511}, {988, 512}, {1000, 500}, {1012, 488}, {1011, 489}});
  t.quiet = {6};
  t.type("zq");
  input_freq_screen();
  std::string out = t.take();

  EXPECT_EQ(out.find("\x1b[2J"), 0u);
  EXPECT_EQ(count_of(out, "\x1b[2J"), 1u);
  const char* const expected[] = {
      "\x1b[12;1HFH:1000 count:   1\x1b[12;40HFV: 500 count:   1",
      "\x1b[23;1HFH: 989 count:   1\x1b[1;40HFV: 511 count:   1",
      "\x1b[23;1HFH ERROR count:   1 fh: 988     \x1b[23;40HFV ERROR count:   1 fv: 512    ",
      "\x1b[12;1HFH:1000 count:   2\x1b[12;40HFV: 500 count:   2",
      "\x1b[23;1HFH ERROR count:   2 fh:1012     \x1b[23;40HFV ERROR count:   2 fv: 488    ",
      "\x1b[1;1HFH:1011 count:   1\x1b[23;40HFV: 489 count:   1",
  };
  std::size_t at = 0;
  for (const char* e : expected) {
    std::size_t p = out.find(e, at);
    ASSERT_NE(p, std::string::npos) << "pass showing " << e;
    at = p;
  }
  // The prompt follows the last figures; the other key leaves at once.
  EXPECT_EQ(out.substr(out.size() - std::strlen(HIT_ANY_KEY)), HIT_ANY_KEY);
  EXPECT_EQ(t.pos, t.input.size());
  // Two reference reads and two samples a pass, each pass followed by the
  // pause of 20 back-off units.
  std::vector<std::string> reads = frames_from(0);
  ASSERT_EQ(reads.size(), 2u + 2u * 6u);
  for (std::size_t i = 0; i < reads.size(); i++) EXPECT_EQ(reads[i], i % 2 ? "R 59 00" : "R 58 00") << i;
  EXPECT_EQ(sim_pause_passes(), 6u * 20u * P4N_BACKOFF_UNIT);
}

TEST_F(service, input_freq_counts_are_shown_as_read_with_bit_15) {
  // The simulator's generator: H sync positive sets bit 15 of the
  // horizontal count, which is counted and shown as a signed count.
  sim_set_signal(31.5, 60.0, true, false);
  uint16_t h = static_cast<uint16_t>(0x8000 | 8127);
  t.quiet = {3};
  t.type("zx");
  input_freq_screen();
  std::string out = t.take();
  char h_line[64];
  for (int n = 1; n <= 3; n++) {
    std::snprintf(h_line, sizeof h_line, "\x1b[12;1HFH:%4d count:%4d\x1b[12;40HFV:16667 count:%4d",
                  static_cast<int16_t>(h), n, n);
    EXPECT_NE(out.find(h_line), std::string::npos) << h_line;
  }
  EXPECT_EQ(out.find("ERROR"), std::string::npos);
}

TEST_F(service, input_freq_g_resumes_the_same_histogram_and_other_keys_leave) {
  counts(2000, 800,
         {{2000, 800}, {2000, 800}, {2000, 800}, {2001, 801}, {2000, 800}, {2000, 800}, {2000, 800}, {2000, 800}});
  // Two passes, a key and "g" at the prompt; four more passes (the one
  // after "g" and three quiet polls), a key and "G"; two more passes, a key
  // and "x", which leaves.
  t.quiet = {2, 3, 1};
  t.type("zgwGvx");
  input_freq_screen();
  std::string out = t.take();

  EXPECT_EQ(count_of(out, "\x1b[2J"), 1u);  // never cleared after "g"
  EXPECT_EQ(count_of(out, HIT_ANY_KEY), 3u);
  // After "g" the counters go on from where they were.
  std::size_t g = out.find(HIT_ANY_KEY);
  EXPECT_LT(out.find("\x1b[12;1HFH:2000 count:   2"), g);
  EXPECT_NE(out.find("\x1b[12;1HFH:2000 count:   3", g), std::string::npos);
  EXPECT_NE(out.find("\x1b[12;40HFV: 800 count:   4", g), std::string::npos);
  EXPECT_NE(out.find("\x1b[11;1HFH:2001 count:   1\x1b[11;40HFV: 801 count:   1", g), std::string::npos);
  EXPECT_NE(out.find("\x1b[12;1HFH:2000 count:   7", g), std::string::npos);
  EXPECT_EQ(frame_count(), 2u + 2u * 8u);
  EXPECT_EQ(t.pos, t.input.size());
}

TEST_F(service, input_freq_ends_the_program_when_the_input_ends) {
  // Measuring with nothing typed: the first poll after the input has ended
  // meets the end, the next one ends the program.
  t.end_expected = true;
  t.quiet = {3};
  EXPECT_EXIT(input_freq_screen(), ::testing::ExitedWithCode(0), "");
  // The same at the "Hit any key" prompt.
  t.quiet = {1};
  t.type("z");
  EXPECT_EXIT(input_freq_screen(), ::testing::ExitedWithCode(0), "");
}

// ---- EEPROM read and write -------------------------------------------------------

struct read_case {
  const char* answer;
  std::vector<std::string> frames;
  const char* shown;  // after the prompt; "" when the screen leaves at once
};

TEST_F(service, eeprom_read_shows_one_byte_of_its_page) {
  sim_mon().ee[0x1A5] = 0x3F;
  sim_mon().ee[0x0FF] = 0x05;
  sim_mon().ee[0x2C4] = 0xC4;
  const read_case cases[] = {
      {"1a5\n", {"R 52 a5"}, "data = 0x3f\n"},
      {"0ff\n", {"R 51 ff"}, "data = 0x5\n"},
      {"  2C4 \n", {"R 53 c4"}, "data = 0xc4\n"},
      {"0x1a5\n", {"R 52 a5"}, "data = 0x3f\n"},
      {"0000001a5\n", {"R 52 a5"}, "data = 0x3f\n"},  // 9 characters: the most the answer holds
      {"300\n", {}, "address 0x300 is outside the EEPROM (0x0 - 0x2ff)\n"},
      {"12345\n", {}, "address 0x12345 is outside the EEPROM (0x0 - 0x2ff)\n"},
      // Too large for the conversion: outside as typed, never wrapped.
      {"100000005\n", {}, "address 0x100000005 is outside the EEPROM (0x0 - 0x2ff)\n"},
      {"123456789\n", {}, "address 0x123456789 is outside the EEPROM (0x0 - 0x2ff)\n"},
      // A sign never wraps a number into the EEPROM: shown as typed.
      {"-1\n", {}, "address 0x-1 is outside the EEPROM (0x0 - 0x2ff)\n"},
      {"-ffffffff\n", {}, "address 0x-ffffffff is outside the EEPROM (0x0 - 0x2ff)\n"},
      {"-0x2ff\n", {}, "address 0x-2ff is outside the EEPROM (0x0 - 0x2ff)\n"},
      {"0x0300\n", {}, "address 0x0300 is outside the EEPROM (0x0 - 0x2ff)\n"},
      {"00000001a5\n", {}, ""},  // 10 characters: refused
      {"xyz\n", {}, ""},
      {"\n", {}, ""},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.answer);
    next_case(std::string(c.answer) + "k");
    eeprom_read_screen();
    std::string out = t.take();
    EXPECT_EQ(frames_from(0), c.frames);
    std::string expect = std::string("input address > 0x") + c.shown;
    if (*c.shown) expect += HIT_ANY_KEY;
    EXPECT_EQ(out, expect);
    // The key is taken only by the prompt.
    EXPECT_EQ(t.pos, t.input.size() - (*c.shown ? 0 : 1));
  }
}

struct write_case {
  const char* answers;
  std::vector<std::string> writes;
  const char* shown;  // after "input address > 0x"
};

TEST_F(service, eeprom_write_stores_the_low_byte_or_nothing) {
  const write_case cases[] = {
      {"2c4\n1234\n", {"W 13 c4 0034"}, "Old data : 0x80  ->  New data : 0x"},
      {"1c9\n5a\n", {"W 12 c9 005a"}, "Old data : 0x80  ->  New data : 0x"},
      {"7\n  0\n", {"W 11 07 0000"}, "Old data : 0x80  ->  New data : 0x"},
      {"2c4\n\n", {}, "Old data : 0x80  ->  New data : 0x"},     // Return alone: nothing written
      {"2c4\nzz\n", {}, "Old data : 0x80  ->  New data : 0x"},   // no number: nothing written
      {"2c4\n0000000123\n", {}, "Old data : 0x80  ->  New data : 0x"},  // too long: refused
      {"\n", {}, ""},
      {"q\n", {}, ""},
      {"2ff0\n", {}, "address 0x2ff0 is outside the EEPROM (0x0 - 0x2ff)\nHit return key !  "},
      {"100000005\n", {}, "address 0x100000005 is outside the EEPROM (0x0 - 0x2ff)\nHit return key !  "},
      {"1c9\n1000000aa\n", {}, "Old data : 0x80  ->  New data : 0x"},  // too large: nothing written
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(c.answers);
    for (int a : {0x007, 0x1C9, 0x2C4}) sim_mon().ee[a] = 0x80;
    next_case(std::string(c.answers) + "after\n");
    eeprom_write_screen();
    std::string out = t.take();
    EXPECT_EQ(writes_from(0), c.writes);
    EXPECT_EQ(out, std::string("input address > 0x") + c.shown);
    // No pause after the write; the report of an address outside the
    // EEPROM waits for one more line.
    bool outside = std::string(c.shown).find("outside") != std::string::npos;
    EXPECT_EQ(t.input.substr(t.pos), outside ? "" : "after\n");
  }
}

TEST_F(service, eeprom_write_example_reaches_the_third_page) {
  sim_mon().ee[0x2C4] = 0x3F;
  t.type("2c4\n1234\n");
  eeprom_write_screen();
  EXPECT_EQ(frames_from(0), (std::vector<std::string>{"R 53 c4", "W 13 c4 0034"}));
  EXPECT_EQ(sim_mon().ee[0x2C4], 0x34);
  EXPECT_EQ(t.take(), "input address > 0xOld data : 0x3f  ->  New data : 0x");
}

// ---- EEPROM listing ----------------------------------------------------------------

TEST_F(service, eeprom_list_prints_two_pages_of_sixteen_rows) {
  for (int a = 0; a < 0x200; a++) sim_mon().ee[a] = static_cast<uint16_t>(a & 0xFF);
  sim_mon().ee[0x1FF] = 0x0A;
  t.type("ab");
  eeprom_list_screen();
  std::string out = t.take();

  std::string expect = "   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
                       "---+------------------------------------------------";
  char buf[16];
  for (int a = 0; a < 0x200; a++) {
    if (a == 0x100)
      expect += std::string(HIT_ANY_KEY) + "\n   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n" +
                "  ---+------------------------------------------------";
    if (a % 16 == 0) {
      std::snprintf(buf, sizeof buf, "\n%3x|", a);
      expect += buf;
    }
    std::snprintf(buf, sizeof buf, " %2x", sim_mon().ee[a]);
    expect += buf;
  }
  expect += HIT_ANY_KEY;
  EXPECT_EQ(out, expect);
  // The row labels as they stand at the start of the rows.
  for (const char* label : {"\n  0|  0  1", "\n 10| 10 11", "\n f0| f0 f1", "\n100|  0  1", "\n1f0| f0 f1"})
    EXPECT_NE(out.find(label), std::string::npos) << label;
  EXPECT_NE(out.find(" fe  a\x1b[5;46m"), std::string::npos);

  std::vector<std::string> reads = frames_from(0);
  ASSERT_EQ(reads.size(), 512u);
  EXPECT_EQ(reads[0], "R 51 00");
  EXPECT_EQ(reads[255], "R 51 ff");
  EXPECT_EQ(reads[256], "R 52 00");
  EXPECT_EQ(reads[511], "R 52 ff");
  EXPECT_EQ(t.pos, 2u);
}

}  // namespace
