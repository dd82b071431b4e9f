// The special adjust list, the three colour adjustments and the USER
// colour copy against the simulated P4N monitor: what each reads, sets
// live and stores, the limit flags, the blank item, and the list's and
// the copy's typed answers.
#include <cstring>

#include "p4nadj/procs_testkit.h"

namespace {

using strings = std::vector<std::string>;

// Builds the text of a register write the way the frame log spells it, register in two hex digits
// and value in four: dac_write(23, 255) gives "W 10 17 00ff". The tables below give registers in
// decimal, so 23 there is 17 in a frame.
std::string dac_write(int reg, int v) {
  char b[32];
  std::snprintf(b, sizeof b, "W 10 %02x %04x", reg, v);
  return b;
}

std::string ee_read(int address) {
  char b[32];
  std::snprintf(b, sizeof b, "R 51 %02x", address);
  return b;
}

// The value takes four hex digits even though the rows hold bytes, so storing 0x41 at 0x63 must
// read "W 11 63 0041".
std::string ee_write(int address, int v) {
  char b[32];
  std::snprintf(b, sizeof b, "W 11 %02x %04x", address, v);
  return b;
}

// The cursor-position sequence for a column and row.
std::string at(int col, int row) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// Returns a copy of all 768 cells, so a snapshot taken before a run stays as it was while the run
// writes, and a store to an unexpected address shows up in the comparison.
std::vector<uint16_t> eeprom() { return std::vector<uint16_t>(sim_mon().ee, sim_mon().ee + 768); }

const char CLEAR[] = "\x1b[2J\x1b[H";
const char LIST_PROMPT[] = "What data, do you want to change ( 1 - 9  ,  e:exit ) ? -> ";
const char COPY_PROMPT[] = "Copy SUB CONTRAST 9300K data automatically . OK (y/n) ? -> ";
const char FINISHED[] = "\nfinished . ( Hit return key ) ";

// The menu records are globals that keep their bar position from one run to the next. The key
// scripts count rows from the top, so each record is put back on its first item before a test.
struct special_test : procs_test {
  void SetUp() override {
    procs_test::SetUp();
    contrast_menu_rec.cursor = 0;
    subcont_9300_menu_rec.cursor = 0;
    subcont_6500_menu_rec.cursor = 0;
  }
};

TEST_F(special_test, list_takes_the_first_character_and_redraws_for_the_rest) {
  term_script t;
  // 5 to 9 print a line break and do nothing; a letter does nothing; Return
  // alone waits for one more line, which is thrown away (so "1" must not
  // run member 1); "E" leaves.
  t.type("5\n6\n7\n8\n9\nx\n\n1\nE\n");
  special_adjust_menu();
  std::string out = t.take();
  const std::string list = std::string(CLEAR) +
                           "<< SPECIAL ADUST MENU >>\n\n"
                           "1: CONTRAST & BRIGHTNESS & LOW LIGHT ADJUST\n"
                           "2: 9300k SUB CONTRAST ADJUST\n"
                           "3: 6550k SUB CONTRAST ADJUST\n"
                           "4: USER COLOR ADJUST\n"
                           "5: EAST/WEST PINCUSHION ADJUSTMENT\n"
                           "6:\n7:\n8:\n9:\n\n" +
                           LIST_PROMPT;
  // Eight draws: the first one, five after the digits 5 to 9, one after "x", and one after the
  // empty answer together with the "1" it swallows. "E" leaves without another.
  EXPECT_EQ(count_of(out, list), 8u);
  EXPECT_EQ(count_of(out, std::string(LIST_PROMPT) + "\n" + CLEAR), 5u);
  // The two redraws without a line break come from "x" and from the empty answer.
  EXPECT_EQ(count_of(out, std::string(LIST_PROMPT) + CLEAR), 2u);
  EXPECT_EQ(out.find("WRD2A"), std::string::npos);
  EXPECT_TRUE(sim_mon().frames.empty());
  // The whole script must be used up. Leftover input would mean that a question the test counts on
  // was not asked.
  EXPECT_EQ(t.pos, t.input.size());
}

TEST_F(special_test, list_digits_run_their_procedures) {
  term_script t;
  // Each adjustment: Return at the timing prompt, 'q' at once; the copy is
  // declined.
  t.type("3\n\nq2\n\nQ1\n\nq4\nn\ne\n");
  special_adjust_menu();
  std::string out = t.take();
  std::size_t p3 = out.find("<< WRD2A ADJUST PROGRAM  SUB CONTRAST 6500 ADJUST >>");
  std::size_t p2 = out.find("<< WRD2A ADJUST PROGRAM  SUB CONTRAST 9300 ADJUST >>");
  std::size_t p1 = out.find("<< WRD2A ADJUST PROGRAM  CONTRAST ADJUST >>");
  std::size_t p4 = out.find(COPY_PROMPT);
  ASSERT_NE(p3, std::string::npos);
  ASSERT_NE(p2, std::string::npos);
  ASSERT_NE(p1, std::string::npos);
  ASSERT_NE(p4, std::string::npos);
  // The titles must come in the order typed, 3, 2, 1, 4, which ties each digit to its own
  // procedure and not merely to some screen opening.
  EXPECT_LT(p3, p2);
  EXPECT_LT(p2, p1);
  EXPECT_LT(p1, p4);
  // One draw at the start and one after each of the four procedures returns.
  EXPECT_EQ(count_of(out, "<< SPECIAL ADUST MENU >>"), 5u);
  // Reads only: 4 + 4 + 5 starting values, nothing set or stored.
  EXPECT_EQ(frames_from(0), (strings{ee_read(0x60), ee_read(0x61), ee_read(0x62), ee_read(0x5A), ee_read(0x5D),
                                     ee_read(0x5E), ee_read(0x5F), ee_read(0x59), ee_read(0x66), ee_read(0x67),
                                     ee_read(0x68), ee_read(0x6A), ee_read(0x6D)}));
  EXPECT_EQ(t.pos, t.input.size());
}

// The vectors run in parallel: entry i of labels, eeprom, reg and stored describes row i. Their
// length can be less than count, because member 1 has six menu items but five rows, the sixth
// being blank.
struct member_case {
  int16_t member;
  const char* first_title;
  const char* menu_title;
  int count;  // menu items
  std::vector<const char*> labels;
  std::vector<int> eeprom;
  std::vector<int> reg;
  std::vector<bool> stored;
};

// Members 2 and 3 drive the same registers, 23, 24, 25 and 14, from different EEPROM addresses.
// The register writes alone therefore cannot tell them apart; the EEPROM reads and stores do.
const member_case members[] = {
    {1,
     "<< WRD2A ADJUST PROGRAM  CONTRAST ADJUST >> ( e:exit  q:quit )<ver9.1>\n",
     "<< WRD2B CONTRAST & BRIGHTNESS ADJUST >> ( e:exit  q:quit )<ver0.1>",
     6,
     {"   R LOW LIGHT       ", "   G LOW LIGHT       ", "   B LOW LIGHT       ", "   CONTRAST          ",
      "   BRIGHTNESS        "},
     {0x66, 0x67, 0x68, 0x6A, 0x6D},
     {18, 19, 20, 21, 11},
     {true, true, true, false, false}},
    {2,
     "<< WRD2A ADJUST PROGRAM  SUB CONTRAST 9300 ADJUST >> ( e:exit  q:quit )<ver9.1>\n",
     "<< WRD2B SUB CONTRAST ADJUST >> ( e:exit  q:quit )<ver0.1>",
     4,
     {"   R SUBCONT 9300K   ", "   G SUBCONT 9300K   ", "   B SUBCONT 9300K   ", "   ABL 9300K         "},
     {0x5D, 0x5E, 0x5F, 0x59},
     {23, 24, 25, 14},
     {true, true, true, true}},
    {3,
     "<< WRD2A ADJUST PROGRAM  SUB CONTRAST 6500 ADJUST >> ( e:exit  q:quit )<ver9.1>\n",
     "<< WRD2B SUB CONTRAST ADJUST >> ( e:exit  q:quit )<ver0.1>",
     4,
     {"   R SUBCONT 6500K   ", "   G SUBCONT 6500K   ", "   B SUBCONT 6500K   ", "   ABL 6550K         "},
     {0x60, 0x61, 0x62, 0x5A},
     {23, 24, 25, 14},
     {true, true, true, true}},
};

TEST_F(special_test, each_member_starts_from_eeprom_sets_live_and_stores_its_rows) {
  for (const member_case& c : members) {
    SCOPED_TRACE(c.member);
    std::size_t rows = c.eeprom.size();
    for (std::size_t i = 0; i < rows; i++) {
      // The rows start at 0x30, 0x41, 0x52 and so on, so swapped rows give wrong numbers. The
      // registers get 0x99, a value no row starts from or reaches, which would betray a start
      // taken from the live setting.
      sim_mon().ee[c.eeprom[i]] = static_cast<uint16_t>(0x30 + 0x11 * i);
      sim_mon().dac[c.reg[i]] = 0x99;
    }
    std::vector<uint16_t> before = eeprom();
    // The frame log goes on growing from member to member, so the checks look only at frames after
    // this mark.
    std::size_t from = frame_count();
    term_script t;
    // Every row in turn: Return picks it, Up adds 1, Return ends editing,
    // Down moves the bar on; then 'e'.
    std::string keys = "\n";
    // The first row needs no Down because the bar already stands on it. Return has to end the
    // editing before Down, or Down would lower the value instead of moving the bar.
    for (std::size_t i = 0; i < rows; i++) keys += (i ? KS_DOWN : "") + "\r" + KS_UP + "\r";
    t.type(keys + "e");
    colour_adjust(c.member);

    // The order is part of the check: all EEPROM reads first, then one live write per row as it is
    // edited, and the stores last, once 'e' is pressed. Row 1 goes from 0x41 to 0x42 in both its
    // live write and its store.
    strings want;
    for (std::size_t i = 0; i < rows; i++) want.push_back(ee_read(c.eeprom[i]));
    for (std::size_t i = 0; i < rows; i++) want.push_back(dac_write(c.reg[i], 0x31 + 0x11 * static_cast<int>(i)));
    for (std::size_t i = 0; i < rows; i++)
      if (c.stored[i]) want.push_back(ee_write(c.eeprom[i], 0x31 + 0x11 * static_cast<int>(i)));
    EXPECT_EQ(frames_from(from), want);

    // The expected EEPROM is the earlier snapshot with one added at each stored address, matching
    // the single Up per row.
    std::vector<uint16_t> after = before;
    for (std::size_t i = 0; i < rows; i++) {
      if (c.stored[i]) after[c.eeprom[i]]++;
      EXPECT_EQ(sim_mon().dac[c.reg[i]], 0x31 + 0x11 * i) << i;
    }
    // Contrast and brightness of member 1 stay live only.
    EXPECT_EQ(eeprom(), after);

    std::string out = t.take();
    EXPECT_EQ(out.find(std::string(CLEAR) + c.first_title + "\n Please input standard timing .\n" +
                       "    then hit return key ! " + CLEAR),
              0u);
    EXPECT_NE(out.find(c.menu_title), std::string::npos);
    // The column split follows the item count, blank included, not the number of rows. With six
    // items half is 3, so row index 3 of member 1 stands at column 41, screen row 3; with four
    // items half is 2.
    int half = c.count / 2;
    for (std::size_t i = 0; i < rows; i++) {
      int col = static_cast<int>(i) < half ? 1 : 41;
      int row = 3 + static_cast<int>(i) % half;
      char value[8];
      std::snprintf(value, sizeof value, "%4x", 0x30 + 0x11 * static_cast<unsigned>(i));
      EXPECT_NE(out.find(at(col, row) + c.labels[i] + "    " + at(col + 29, row) + value), std::string::npos) << i;
    }
    // The last 18 characters are two clears of 7 and the 4 of the attribute reset between them.
    EXPECT_EQ(out.substr(out.size() - 18), std::string(CLEAR) + "\x1b[0m" + CLEAR);
    EXPECT_EQ(t.pos, t.input.size());
  }
}

TEST_F(special_test, quit_stores_nothing_and_the_bar_stays_for_the_next_run) {
  sim_mon().ee[0x61] = 0x40;
  std::vector<uint16_t> before = eeprom();
  {
    term_script t;
    t.type("\n" + KS_DOWN + "\r" + KS_UP + KS_UP + "\rq");
    colour_adjust(3);
    std::string out = t.take();
    EXPECT_EQ(out.substr(out.size() - 18), std::string(CLEAR) + "\x1b[0m" + CLEAR);
  }
  // Two steps up from 0x40 reached the register, and quitting does not take the live value back.
  EXPECT_EQ(sim_mon().dac[24], 0x42);
  // The next run starts on G SUBCONT again, from the EEPROM byte.
  term_script t;
  t.type("\n\r" + KS_DOWN + "\rQ");
  colour_adjust(3);
  // The last write separates the two possible starting points: one step down from the EEPROM byte
  // 0x40 gives 0x3F, while a start from the live 0x42 would give 0x41. Register 24 without any bar
  // movement confirms the kept position.
  EXPECT_EQ(writes_from(0), (strings{dac_write(24, 0x41), dac_write(24, 0x42), dac_write(24, 0x3F)}));
  EXPECT_EQ(eeprom(), before);
}

TEST_F(special_test, steps_clamp_and_set_the_limit_flags) {
  struct step_case {
    uint16_t start;  // R SUBCONT 9300K in the EEPROM
    std::string keys;
    std::vector<int> sent;
    int16_t hi, lo;
  };
  const step_case cases[] = {
      {250, "I", {255}, 1, 0},
      {250, "i" + KS_UP + KS_RIGHT + KS_DOWN, {255, 255, 255, 254}, 0, 0},
      {10, "D", {0}, 0, 1},
      {10, "d" + KS_DOWN + KS_LEFT + KS_UP, {0, 0, 0, 1}, 0, 0},
      {100, "Ii" + KS_LEFT + "xw", {116, 132, 131, 131, 131}, 0, 0},
      {255, "\r", {255}, 1, 0},  // the first Return is an editing key
  };
  // The cases also depend on each run starting with the flags down: the first leaves the high flag
  // up, yet the second expects its opening step from 250 to reach 255.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    sim_mon().ee[0x5D] = c.start;
    std::size_t from = frame_count();
    term_script t;
    // The first Return answers the timing prompt and the second chooses the row. After the case's
    // keys, Return ends the editing and 'q' leaves without storing.
    t.type("\n\r" + c.keys + "\rq");
    colour_adjust(2);
    strings want;
    for (int v : c.sent) want.push_back(dac_write(23, v));
    EXPECT_EQ(writes_from(from), want);
    EXPECT_EQ(limit_hi_flag, c.hi);
    EXPECT_EQ(limit_lo_flag, c.lo);
    EXPECT_EQ(t.pos, t.input.size());
  }
}

TEST_F(special_test, a_limit_flag_refuses_the_first_step_on_the_next_row) {
  struct carry_case {
    uint16_t r;
    std::string first, next;
    strings sent;
  };
  const carry_case cases[] = {
      // 255 reached on R: the first Up on G (100) is refused and re-sends
      // 100, clearing the flag; the second adds 1.
      {250, "I", KS_UP, {dac_write(23, 255), dac_write(24, 100), dac_write(24, 101)}},
      {10, "D", KS_DOWN, {dac_write(23, 0), dac_write(24, 100), dac_write(24, 99)}},
  };
  // The previous case leaves the bar on the second row, so it goes back to R before the next one.
  for (const auto& c : cases) {
    subcont_9300_menu_rec.cursor = 0;
    sim_mon().ee[0x5D] = c.r;
    sim_mon().ee[0x5E] = 100;
    std::size_t from = frame_count();
    term_script t;
    t.type("\n\r" + c.first + "\r" + KS_DOWN + "\r" + c.next + c.next + "\rq");
    colour_adjust(2);
    EXPECT_EQ(writes_from(from), c.sent);
  }
}

TEST_F(special_test, blank_item_of_member_1_sends_nothing) {
  // Each byte holds its own address, so a value read from or stored to the wrong place is
  // recognisable.
  for (int a = 0x66; a <= 0x6D; a++) sim_mon().ee[a] = static_cast<uint16_t>(a);
  term_script t;
  // Up from the first item wraps to the blank sixth; its keys change and
  // send nothing; 'e' then stores the three low light bytes as read.
  t.type("\n" + KS_UP + "\r" + KS_UP + "Ix" + KS_DOWN + "\re");
  colour_adjust(1);
  EXPECT_EQ(contrast_menu_rec.cursor, 5);
  EXPECT_EQ(writes_from(0), (strings{ee_write(0x66, 0x66), ee_write(0x67, 0x67), ee_write(0x68, 0x68)}));
  // Five reads and three stores: the blank item is not read from the EEPROM either.
  EXPECT_EQ(frames_from(0).size(), 5u + 3u);
  // Had the keys been applied, Up, I, x and Down would have left 0 + 1 + 16 - 1 = 0x10 here.
  EXPECT_EQ(contrast_menu_rec.int_value[5], 0);
  EXPECT_EQ(t.pos, t.input.size());
}

TEST_F(special_test, copy_takes_the_eeprom_bytes_unless_declined) {
  struct answer_case {
    std::string answer;
    bool copies;
  };
  // A first letter n or N declines, so "no" does too. Other answers copy, even "x" or an empty
  // line followed by another.
  const answer_case cases[] = {
      {"y\n", true}, {"x\n", true}, {"\n\n", true},  // Return alone, then one more line
      {"n\n", false}, {"N\n", false}, {"no\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto& m = sim_mon();
    m.ee[0x5D] = 0x41;
    m.ee[0x5E] = 0x42;
    m.ee[0x5F] = 0x43;
    for (int a = 0x63; a <= 0x65; a++) m.ee[a] = 0x11;
    for (int r = 23; r <= 25; r++) m.dac[r] = 0x99;  // the live values are not taken
    std::size_t from = frame_count();
    term_script t;
    // A copy ends by waiting for Return, so the script needs one more line then. After a refusal
    // that line would stay unread and fail the position check.
    t.type(c.answer + (c.copies ? "\n" : ""));
    user_colour_copy();
    std::string out = t.take();
    EXPECT_EQ(out.find(std::string(CLEAR) + COPY_PROMPT), 0u);
    if (c.copies) {
      // All three source bytes are read before the first one is stored.
      EXPECT_EQ(frames_from(from), (strings{ee_read(0x5D), ee_read(0x5E), ee_read(0x5F), ee_write(0x63, 0x41),
                                            ee_write(0x64, 0x42), ee_write(0x65, 0x43)}));
      EXPECT_EQ(out.substr(out.size() - std::strlen(FINISHED)), FINISHED);
      EXPECT_EQ(m.ee[0x63], 0x41);
      EXPECT_EQ(m.ee[0x65], 0x43);
    } else {
      // Declining must not even read the source bytes: the frame count stays where it was.
      EXPECT_EQ(frame_count(), from);
      EXPECT_EQ(out, std::string(CLEAR) + COPY_PROMPT);
      EXPECT_EQ(m.ee[0x63], 0x11);
    }
    EXPECT_EQ(t.pos, t.input.size());
  }
}

}  // namespace
