// EEPROM image files: format, loose reader, whole-file checking, safe
// saving and the file-name dialogue, driven through the simulated monitor.
#include "kq5adj/image.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kq5adj/kq5adj.h"
#include "platform/term.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"
#include "testsupport/workdir.h"

namespace fs = std::filesystem;

namespace {

// The report of a file that cannot be opened, waiting for Return.
const std::string OPEN_ERROR = " FILE OPEN ERROR !!\nHit return key !  ";

std::set<std::string> dir_names() {
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// A pattern with every field width: 0, one to four digits, 0xFFFF.
uint16_t pattern_word(int a) {
  switch (a) {
    case 0: return 0x0000;
    case 1: return 0xFFFF;
    case 2: return 0x01A2;
    case 3: return 0x0007;
    case 4: return 0x00BC;
    default: return static_cast<uint16_t>(a * 0x9E37u + 0x1234u);
  }
}

// An image file's text from a word list, with chosen separators and digit
// case, written independently of the program's writer.
std::string image_text(const std::vector<uint16_t>& words, const char* sep, const char* line_end,
                       bool upper) {
  std::string s;
  for (std::size_t a = 0; a < words.size(); a++) {
    if (a % 8 == 0) s += line_end;
    char buf[16];
    std::snprintf(buf, sizeof buf, upper ? "%X" : "%x", words[a]);
    s += sep;
    s += buf;
  }
  return s;
}

std::vector<uint16_t> pattern_words() {
  std::vector<uint16_t> w(IMAGE_WORDS);
  for (int a = 0; a < IMAGE_WORDS; a++) w[a] = pattern_word(a);
  return w;
}

class image_files : public ::testing::Test {
 protected:
  temp_workdir wd;
  term_script t;

  void SetUp() override {
    sim_start(SIM_KQ5, nullptr);
    for (int a = 0; a < IMAGE_WORDS; a++) sim_mon().ee[a] = pattern_word(a);
  }
  void TearDown() override { sim_stop(); }

  std::vector<uint16_t> eeprom() const {
    return std::vector<uint16_t>(sim_mon().ee, sim_mon().ee + IMAGE_WORDS);
  }
  std::size_t write_frames() const {
    std::size_t n = 0;
    for (auto& f : sim_mon().frames)
      if (!f.read) n++;
    return n;
  }
};

// ---- the saved file and the transfer screen ------------------------------------

TEST_F(image_files, save_writes_the_image_byte_for_byte) {
  t.type("img.usp\n");
  image_save();
  std::string file = read_file("img.usp");

  ASSERT_EQ(file.size(), 2688u);
  EXPECT_EQ(file.substr(0, 2), "\r\n");                   // first line empty
  EXPECT_EQ(file.substr(2, 25), "    0 ffff  1a2    7   bc");  // field widths
  EXPECT_NE(file.substr(file.size() - 2), "\r\n");        // no final line break
  // 64 lines of 8 five-character values after the empty first line.
  std::size_t pos = 0;
  for (int line = 0; line < 64; line++) {
    ASSERT_EQ(file.substr(pos, 2), "\r\n") << "line " << line;
    pos += 2;
    std::string row = file.substr(pos, 40);
    for (int i = 0; i < 8; i++) {
      char want[8];
      std::snprintf(want, sizeof want, " %4x", pattern_word(line * 8 + i));
      EXPECT_EQ(row.substr(i * 5, 5), want) << "address " << line * 8 + i;
    }
    pos += 40;
  }
  EXPECT_EQ(pos, file.size());

  // The words were read in address order with the paged commands.
  auto& fr = sim_mon().frames;
  ASSERT_EQ(fr.size(), 512u);
  for (int a = 0; a < 512; a++) {
    EXPECT_TRUE(fr[a].read);
    EXPECT_EQ(fr[a].cmd, a < 0x100 ? 0x51 : 0x52);
    EXPECT_EQ(fr[a].param, a & 0xFF);
  }

  // Name memory: the name alone, no line break; no temporary left behind.
  EXPECT_EQ(read_file("KQ5adj.usp"), "img.usp");
  EXPECT_EQ(dir_names(), (std::set<std::string>{"img.usp", "KQ5adj.usp"}));
}

TEST_F(image_files, transfer_screen_shows_header_rule_and_row_labels) {
  t.type("img.usp\n");
  image_save();
  std::string out = t.take();
  std::string head =
      "EEPROM -> FILE NAME (q or Q escape) [] : "
      "   |    0    1    2    3    4    5    6    7\n"
      "---+--------------------------------------------"
      "\n  0|     0 ffff  1a2    7   bc";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_NE(out.find("\n  8|  "), std::string::npos);
  EXPECT_NE(out.find("\n1f8|  "), std::string::npos);
  EXPECT_EQ(out.find("\r"), std::string::npos);  // the screen uses line feeds only
  // 64 rows, the last one for 0x1F8 and no line after it.
  std::size_t rule = out.find("---+");
  ASSERT_NE(rule, std::string::npos);
  std::size_t rows = 0;
  for (std::size_t p = out.find('\n', rule); p != std::string::npos; p = out.find('\n', p + 1)) rows++;
  EXPECT_EQ(rows, 64u);
  // prompt, header and rule, then 64 rows of line feed, label and 8 values
  EXPECT_EQ(out.size(), head.size() - 31 + 64 * (1 + 5 + 40));
}

TEST_F(image_files, save_then_load_gives_back_the_same_words) {
  t.type("img.usp\n");
  image_save();
  auto saved = eeprom();
  for (int a = 0; a < IMAGE_WORDS; a++) sim_mon().ee[a] = 0x5555;
  sim_mon().frames.clear();
  t.take();

  t.type("\n");  // Return keeps the remembered name
  image_load();
  std::string out = t.take();
  EXPECT_TRUE(out.starts_with("FILE -> EEPROM FILE NAME  (q or Q escape)[img.usp] : ")) << out.substr(0, 80);
  EXPECT_EQ(eeprom(), saved);

  // One write per word, in address order, with the paged commands.
  auto& fr = sim_mon().frames;
  ASSERT_EQ(fr.size(), 512u);
  for (int a = 0; a < 512; a++) {
    EXPECT_FALSE(fr[a].read);
    EXPECT_EQ(fr[a].cmd, a < 0x100 ? 0x11 : 0x12);
    EXPECT_EQ(fr[a].param, a & 0xFF);
    EXPECT_EQ(fr[a].data, saved[a]);
  }
  EXPECT_NE(out.find("\n1f8| "), std::string::npos);
}

// ---- the loose reader ---------------------------------------------------------------

struct reader_case {
  const char* name;
  std::string text;
};

TEST(image_reader, other_spacing_case_and_line_ends_read_the_same) {
  auto words = pattern_words();
  std::string lf_only = image_text(words, " ", "\n", false);
  std::string one_line;  // every number with leading zeros, all on one line
  for (auto w : words) {
    char b[16];
    std::snprintf(b, sizeof b, "0000%x ", w);
    one_line += b;
  }
  // As a "%x" conversion reads them: a 0x prefix, more zeros than a word
  // buffer holds, a minus sign that negates within 16 bits.
  std::string prefixed;
  std::string signed_words;
  for (std::size_t a = 0; a < words.size(); a++) {
    char b[16];
    std::snprintf(b, sizeof b, "%x ", words[a]);
    prefixed += (a % 2 ? "0x" : "0X") + (a == 7 ? std::string(100, '0') : std::string()) + b;
    std::snprintf(b, sizeof b, "-%x ", static_cast<uint16_t>(0u - words[a]));
    signed_words += b;
  }
  const reader_case cases[] = {
      {"CR LF, lower case", image_text(words, " ", "\r\n", false)},
      {"upper-case digits", image_text(words, " ", "\r\n", true)},
      {"tabs", image_text(words, "\t", "\r\n", false)},
      {"LF only", lf_only},
      {"leading zeros on one line", one_line},
      {"trailing text after the 512th", image_text(words, " ", "\r\n", false) + "\r\n zz garbage 12345"},
      {"text stuck to the 512th", image_text(words, " ", "\r\n", false) + "zz 12345"},
      {"0x prefixes and 100 leading zeros", prefixed},
      {"signed numbers", signed_words},
      {"DOS end-of-file mark", image_text(words, " ", "\r\n", false) + "\x1a"},
      {"mark right after the last digit", image_text(words, "  ", "\n\n", true) + "\x1a\x1a"},
  };
  for (auto& c : cases) {
    FILE* fp = std::tmpfile();
    std::fwrite(c.text.data(), 1, c.text.size(), fp);
    std::rewind(fp);
    uint16_t got[IMAGE_WORDS];
    EXPECT_TRUE(image_read_words(fp, got)) << c.name;
    EXPECT_EQ(std::vector<uint16_t>(got, got + IMAGE_WORDS), words) << c.name;
    std::fclose(fp);
  }
}

TEST(image_reader, refuses_files_without_512_usable_numbers) {
  auto words = pattern_words();
  std::string good = image_text(words, " ", "\r\n", false);
  std::vector<uint16_t> short_words(words.begin(), words.end() - 1);
  std::string bad_token = good;
  bad_token.replace(bad_token.find(" 1a2"), 4, " 1g2");
  std::string too_big = "10000 " + good;  // 17 bits in the first number
  std::string bare_prefix = good;
  bare_prefix.replace(bare_prefix.find(" 1a2"), 4, " 0x");
  std::string minus_17_bits = good;
  minus_17_bits.replace(minus_17_bits.find(" 1a2"), 4, " -10000");
  const reader_case cases[] = {
      {"empty", ""},
      {"only blanks", "  \r\n\t "},
      {"511 numbers", image_text(short_words, " ", "\r\n", false)},
      {"a token that is not hexadecimal", bad_token},
      {"a number wider than 16 bits", too_big},
      {"a prefix without digits", bare_prefix},  // reads 0, then x is no number
      {"a negative number wider than 16 bits", minus_17_bits},
      {"a mark before the 512th", good.substr(0, good.rfind(' ')) + "\x1a ffff"},
  };
  for (auto& c : cases) {
    FILE* fp = std::tmpfile();
    std::fwrite(c.text.data(), 1, c.text.size(), fp);
    std::rewind(fp);
    uint16_t got[IMAGE_WORDS];
    EXPECT_FALSE(image_read_words(fp, got)) << c.name;
    std::fclose(fp);
  }
}

TEST_F(image_files, hand_made_file_with_upper_case_and_tabs_loads) {
  auto words = pattern_words();
  for (auto& w : words) w = static_cast<uint16_t>(w ^ 0xA5A5);
  write_file("hand.usp", image_text(words, "\t", "\n", true));
  t.type("hand.usp\n");
  image_load();
  EXPECT_EQ(eeprom(), words);
  EXPECT_EQ(read_file("KQ5adj.usp"), "hand.usp");
}

// A write that went astray and landed on a cell written before: the word
// at 0x20 is spoilt as 0x1F0 is written.
void write_and_spoil(uint16_t address, uint16_t word) {
  ee_write_word(address, word);
  if (address == 0x1F0) sim_mon().ee[0x20] ^= 0x0100;
}

TEST_F(image_files, load_with_verify_mends_a_cell_spoilt_after_it_was_written) {
  const image_format spoiling = {"KQ5adj.usp", IMAGE_WORDS, 8, " %4x", "%3x| ", "", "",
                                 ee_read_word, write_and_spoil};
  auto words = pattern_words();
  write_file("img.usp", image_text(words, " ", "\r\n", false));
  for (bool verify : {false, true}) {
    for (int a = 0; a < IMAGE_WORDS; a++) sim_mon().ee[a] = 0x5555;
    link_verify_all(verify ? ee_write_checks : nullptr, ee_write_check_count, measured_reads, measured_read_count);
    t.type("img.usp\n");
    image_file_load(spoiling);
    EXPECT_EQ(sim_mon().ee[0x20] == words[0x20], verify);
    if (verify) {
      EXPECT_EQ(eeprom(), words);
    }
  }
  link_verify_all(nullptr, 0, nullptr, 0);
}

TEST_F(image_files, file_is_found_in_any_letter_case) {
  auto words = pattern_words();
  for (auto& w : words) w = static_cast<uint16_t>(~w);
  write_file("IMAGE01.USP", image_text(words, " ", "\r\n", false));
  t.type("image01.usp\n");
  image_load();
  EXPECT_EQ(eeprom(), words);

  // A long name finds the file under its DOS 8.3 form.
  for (auto& w : words) w = static_cast<uint16_t>(w + 3);
  write_file("LONGNAME.USP", image_text(words, " ", "\r\n", false));
  t.type("longname123.usp\n");
  image_load();
  EXPECT_EQ(eeprom(), words);
  EXPECT_EQ(read_file("KQ5adj.usp"), "longname123.usp");  // the name as typed
}

// ---- files that must not reach the EEPROM ------------------------------------------

TEST_F(image_files, short_or_bad_file_writes_nothing_and_keeps_the_name) {
  auto words = pattern_words();
  std::string good = image_text(words, " ", "\r\n", false);
  std::vector<uint16_t> short_words(words.begin(), words.begin() + 300);
  std::string bad = good;
  bad.replace(bad.rfind(' '), 1, " g");  // the 512th token is not a number
  const reader_case cases[] = {
      {"short", image_text(short_words, " ", "\r\n", false)},
      {"bad last token", bad},
      {"empty", ""},
  };
  for (auto& c : cases) {
    write_file("KQ5adj.usp", "old.usp");
    write_file("bad.usp", c.text);
    sim_mon().frames.clear();
    for (int a = 0; a < IMAGE_WORDS; a++) sim_mon().ee[a] = 0x1111;
    t.type("bad.usp\n");
    t.type("\n");  // acknowledges the report
    image_load();
    std::string out = t.take();
    EXPECT_EQ(write_frames(), 0u) << c.name;
    EXPECT_TRUE(sim_mon().frames.empty()) << c.name;
    EXPECT_EQ(eeprom(), std::vector<uint16_t>(IMAGE_WORDS, 0x1111)) << c.name;
    EXPECT_NE(out.find("[old.usp] :  FILE DATA ERROR !!\nHit return key !  "), std::string::npos) << c.name;
    EXPECT_EQ(out.find("---+"), std::string::npos) << c.name;  // no transfer table
    EXPECT_EQ(read_file("KQ5adj.usp"), "old.usp") << c.name;
    EXPECT_EQ(t.pos, t.input.size()) << c.name;
  }
}

TEST_F(image_files, verify_of_a_bad_file_reports_instead_of_comparing) {
  write_file("KQ5adj.usp", "old.usp");
  write_file("bad.usp", "1 2 3\r\n");
  t.type("bad.usp\n\n");
  image_verify();
  std::string out = t.take();
  EXPECT_TRUE(sim_mon().frames.empty());
  EXPECT_NE(out.find(" FILE DATA ERROR !!\n"), std::string::npos);
  EXPECT_EQ(out.find("NOW CHECKING"), std::string::npos);
  EXPECT_EQ(out.find("AD:"), std::string::npos);
  EXPECT_EQ(read_file("KQ5adj.usp"), "old.usp");
}

// ---- verify -----------------------------------------------------------------------

TEST_F(image_files, verify_prints_one_line_per_differing_word) {
  auto words = pattern_words();
  words[5] = 0x1234;
  words[0x1A5] = 0x0000;
  write_file("v.usp", image_text(words, " ", "\r\n", false));
  t.type("v.usp\n");
  t.type("x");  // the key for "Hit any key"
  image_verify();
  std::string out = t.take();

  char line5[64], line1a5[64];
  std::snprintf(line5, sizeof line5, "\rAD:   5  FILE: 1234    EEPROM: %4x\n", pattern_word(5));
  std::snprintf(line1a5, sizeof line1a5, "\rAD: 1a5  FILE:    0    EEPROM: %4x\n", pattern_word(0x1A5));
  EXPECT_TRUE(out.starts_with("FILE vs EEPROM VERIFY  FILE NAME  (q or Q escape) [] :  NOW CHECKING !!\n\r 0\r 1"))
      << out.substr(0, 90);
  EXPECT_NE(out.find(std::string("\r 5") + line5 + "\r 6"), std::string::npos);
  EXPECT_NE(out.find(std::string("\r1a5") + line1a5 + "\r1a6"), std::string::npos);
  std::size_t mismatches = 0;
  for (std::size_t p = out.find("AD:"); p != std::string::npos; p = out.find("AD:", p + 1)) mismatches++;
  EXPECT_EQ(mismatches, 2u);
  EXPECT_NE(out.find("\r1ff\r\x1b[5;46mHit any key\x1b[m > "), std::string::npos);
  EXPECT_EQ(t.pos, t.input.size());
  EXPECT_EQ(write_frames(), 0u);
  EXPECT_EQ(sim_mon().frames.size(), 512u);
  EXPECT_EQ(read_file("KQ5adj.usp"), "v.usp");
}

TEST_F(image_files, verify_of_an_identical_file_shows_only_the_counter) {
  write_file("same.usp", image_text(pattern_words(), " ", "\r\n", false));
  t.type("same.usp\nk");
  image_verify();
  std::string out = t.take();
  EXPECT_EQ(out.find("AD:"), std::string::npos);
  EXPECT_NE(out.find("\r1ff\r"), std::string::npos);
}

// ---- saving never destroys the older image ---------------------------------------

TEST_F(image_files, save_that_cannot_create_its_file_reports_open_error) {
  write_file("KQ5adj.usp", "old.usp");
  fs::create_directory("adir");
  const char* answers[] = {"nodir/img.usp\n", "adir\n"};
  for (auto* answer : answers) {
    sim_mon().frames.clear();
    t.type(answer);
    t.type("\n");  // Return at the report
    image_save();
    std::string out = t.take();
    EXPECT_NE(out.find("] : " + OPEN_ERROR), std::string::npos) << answer;
    EXPECT_TRUE(sim_mon().frames.empty()) << answer;
    EXPECT_EQ(read_file("KQ5adj.usp"), "old.usp") << answer;
  }
  EXPECT_EQ(dir_names(), (std::set<std::string>{"adir", "KQ5adj.usp"}));
}

term_script* interrupted_terminal = nullptr;

// Tells the parent how far the save had come when the program ended.
void report_interrupted_screen() {
  const std::string& out = interrupted_terminal->output;
  bool mid_table = out.find("\n c0| ") != std::string::npos && out.find("\n c8| ") == std::string::npos;
  bool prompted = out.find("OK ? enter CRLF") != std::string::npos;
  std::fprintf(stderr, "ended mid-table:%d prompted:%d\n", mid_table, prompted);
}

TEST_F(image_files, interrupted_save_leaves_the_old_file_whole) {
  write_file("img.usp", "OLD IMAGE");
  write_file("KQ5adj.usp", "img.usp");
  // The monitor stops answering half-way; the link asks the operator, the
  // input ends and the program ends in the middle of the save.
  EXPECT_EXIT(
      {
        interrupted_terminal = &t;
        term_at_end(report_interrupted_screen);
        t.end_expected = true;
        sim_mon().faults.answer_limit = 200;
        t.type("\n");
        image_save();
        std::_Exit(99);  // not reached: the save cannot complete
      },
      ::testing::ExitedWithCode(STATUS_LINK_FAILED), "ended mid-table:1 prompted:1");
  EXPECT_EQ(read_file("img.usp"), "OLD IMAGE");
  EXPECT_EQ(read_file("KQ5adj.usp"), "img.usp");
  // The unfinished temporary file was dropped when the program ended.
  EXPECT_EQ(dir_names(), (std::set<std::string>{"img.usp", "KQ5adj.usp"}));
}

void report_end_note() { std::fprintf(stderr, "note: %s\n", term_end_note_text()); }

TEST_F(image_files, interrupted_load_says_how_many_cells_it_wrote) {
  write_file("img.usp", image_text(pattern_words(), " ", "\r\n", false));
  // The monitor stops answering after 200 writes; the link asks the
  // operator and the input ends there.
  EXPECT_EXIT(
      {
        term_at_end(report_end_note);
        t.end_expected = true;
        sim_mon().faults.answer_limit = 200;
        t.type("img.usp\n");
        image_load();
        std::_Exit(99);  // not reached: the load cannot complete
      },
      ::testing::ExitedWithCode(STATUS_LINK_FAILED), "note: FILE -> EEPROM cut short: 200 of the image's 512 cells written\n");
}

TEST_F(image_files, completed_save_replaces_the_old_file) {
  write_file("img.usp", "OLD IMAGE");
  t.type("img.usp\n");
  image_save();
  EXPECT_EQ(read_file("img.usp").size(), 2688u);
}

TEST_F(image_files, one_file_per_name_in_any_letter_case) {
  // A save under another case replaces the file a load of it opens.
  write_file("img1.usp", "OLD IMAGE");
  t.type("IMG1.USP\n");
  image_save();
  EXPECT_EQ(dir_names(), (std::set<std::string>{"img1.usp", "KQ5adj.usp"}));
  EXPECT_EQ(read_file("img1.usp").size(), 2688u);
  t.take();

  // Two files differ only in case, neither is the name typed: neither a
  // load nor a save chooses one.
  fs::rename("img1.usp", "IMG1.USP");
  write_file("Img1.usp", "OTHER");
  const std::string several =
      " FILE OPEN ERROR !!\n img1.usp : more than one file of this name, in different letter case !!\n"
      "Hit return key !  ";
  sim_mon().frames.clear();
  t.type("img1.usp\n\n");
  image_load();
  EXPECT_EQ(t.take(), "FILE -> EEPROM FILE NAME  (q or Q escape)[IMG1.USP] : " + several);
  t.type("img1.usp\n\n");
  image_save();
  EXPECT_EQ(t.take(), "EEPROM -> FILE NAME (q or Q escape) [IMG1.USP] : " + several);
  EXPECT_TRUE(sim_mon().frames.empty());
  EXPECT_EQ(read_file("Img1.usp"), "OTHER");
  EXPECT_EQ(read_file("KQ5adj.usp"), "IMG1.USP");
  EXPECT_EQ(dir_names(), (std::set<std::string>{"IMG1.USP", "Img1.usp", "KQ5adj.usp"}));
}

TEST_F(image_files, a_write_error_is_reported_below_the_table) {
  write_file("img.usp", "OLD IMAGE");
  // A file-size limit below the image: its writing fails at the end.
  t.type("img.usp\n\n");
  {
    file_size_limit limit(1024);
    image_save();
  }
  std::string out = t.take();
  EXPECT_NE(out.find("\n1f8| "), std::string::npos);
  char last[8];
  std::snprintf(last, sizeof last, " %4x", pattern_word(IMAGE_WORDS - 1));
  EXPECT_NE(out.find(std::string(last) +
                     "\n FILE WRITE ERROR !!\n img.usp : not written, an older file of this name is as it was !!\n"
                     "Hit return key !  "),
            std::string::npos)
      << out.substr(out.size() - 80);
  EXPECT_EQ(read_file("img.usp"), "OLD IMAGE");
}

// ---- the file-name dialogue ----------------------------------------------------------

TEST_F(image_files, q_or_Q_escapes_whatever_follows) {
  write_file("KQ5adj.usp", "old.usp");
  write_file("qfile.usp", image_text(pattern_words(), " ", "\r\n", false));
  const char* answers[] = {"q\n", "Q\n", "qfile.usp\n", "Qqqqqqqqqqqqqqqqqqqqqqqqqqqqq\n"};
  for (auto* answer : answers) {
    t.type(answer);
    image_load();
    t.type(answer);
    image_save();
    t.type(answer);
    image_verify();
    std::string out = t.take();
    EXPECT_TRUE(sim_mon().frames.empty()) << answer;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << answer;
    EXPECT_EQ(read_file("KQ5adj.usp"), "old.usp") << answer;
    EXPECT_EQ(t.pos, t.input.size()) << answer;
  }
  EXPECT_EQ(dir_names(), (std::set<std::string>{"qfile.usp", "KQ5adj.usp"}));
}

TEST_F(image_files, return_alone_without_name_memory_is_an_open_error) {
  t.type("\n\n");
  image_save();
  t.type("\n\n");
  image_load();
  EXPECT_EQ(t.take(), "EEPROM -> FILE NAME (q or Q escape) [] : " + OPEN_ERROR +
                          "FILE -> EEPROM FILE NAME  (q or Q escape)[] : " + OPEN_ERROR);
  EXPECT_TRUE(sim_mon().frames.empty());
  EXPECT_TRUE(dir_names().empty());
}

TEST_F(image_files, first_word_of_the_answer_is_the_name_and_blanks_keep_it) {
  write_file("KQ5adj.usp", "old.usp");
  t.type("  new.usp other\n");
  image_save();
  EXPECT_TRUE(fs::exists("new.usp"));
  EXPECT_FALSE(fs::exists("other"));
  EXPECT_EQ(read_file("KQ5adj.usp"), "new.usp");
  t.take();

  t.type("   \n");  // blanks keep the remembered name
  image_save();
  EXPECT_TRUE(t.take().starts_with("EEPROM -> FILE NAME (q or Q escape) [new.usp] : "));
  EXPECT_EQ(read_file("KQ5adj.usp"), "new.usp");
  EXPECT_EQ(dir_names(), (std::set<std::string>{"new.usp", "KQ5adj.usp"}));
}

TEST_F(image_files, failed_open_keeps_the_old_name_for_the_next_prompt) {
  write_file("KQ5adj.usp", " old.usp \r\n");  // first word only
  t.type("missing.usp\n\n");
  image_load();
  EXPECT_EQ(t.take(), "FILE -> EEPROM FILE NAME  (q or Q escape)[old.usp] : " + OPEN_ERROR);
  EXPECT_EQ(read_file("KQ5adj.usp"), " old.usp \r\n");
  t.type("missing.usp\n\nq\n");
  image_verify();
  image_verify();
  std::string out = t.take();
  EXPECT_EQ(out, "FILE vs EEPROM VERIFY  FILE NAME  (q or Q escape) [old.usp] : " + OPEN_ERROR +
                     "FILE vs EEPROM VERIFY  FILE NAME  (q or Q escape) [old.usp] : ");
  EXPECT_TRUE(sim_mon().frames.empty());
}

TEST_F(image_files, remembered_name_ends_at_a_dos_end_of_file_mark) {
  write_file("KQ5adj.usp", "old.usp\x1a");
  t.type("q\n");
  image_load();
  EXPECT_EQ(t.take(), "FILE -> EEPROM FILE NAME  (q or Q escape)[old.usp] : ");
}

TEST_F(image_files, overlong_answers_and_names_are_refused_without_creating_files) {
  write_file("KQ5adj.usp", "old.usp");
  // 16 characters before the line feed: longer than the answer line.
  t.type("abcdefghijkl.usp\n\n");
  image_save();
  EXPECT_EQ(t.take(), "EEPROM -> FILE NAME (q or Q escape) [old.usp] : " + OPEN_ERROR);
  // A remembered name longer than 63 characters is not cut and used.
  std::string long_name(64, 'n');
  write_file("KQ5adj.usp", long_name);
  t.type("\n\n");
  image_save();
  EXPECT_EQ(t.take(), "EEPROM -> FILE NAME (q or Q escape) [" + long_name.substr(0, 63) + "] : " + OPEN_ERROR);
  EXPECT_TRUE(sim_mon().frames.empty());
  EXPECT_EQ(dir_names(), (std::set<std::string>{"KQ5adj.usp"}));

  // 15 characters fit, and a 63-character remembered name is used.
  t.type("abcdefghijk.usp\n");
  image_save();
  EXPECT_TRUE(fs::exists("abcdefghijk.usp"));
  std::string name63(63, 'm');
  write_file("KQ5adj.usp", name63);
  t.type("\n");
  image_save();
  EXPECT_TRUE(fs::exists(name63));
  EXPECT_EQ(read_file("KQ5adj.usp"), name63);
}

TEST_F(image_files, answer_cut_off_by_the_end_of_input_opens_nothing) {
  write_file("KQ5adj.usp", "old.usp");
  t.type("img.usp");  // no Return: the input ends
  image_save();
  EXPECT_EQ(t.take(), "EEPROM -> FILE NAME (q or Q escape) [old.usp] : ");
  EXPECT_TRUE(sim_mon().frames.empty());
  EXPECT_EQ(dir_names(), (std::set<std::string>{"KQ5adj.usp"}));
}

}  // namespace
