// The link's failure handling through kq5adj in a real terminal, one case
// for each fault the simulated adapter and monitor can show: an image save
// and an image load through the fault, the link's report and prompt, the
// transfer carrying on once the fault is gone and Return is pressed, and a
// fault-free save-back that must find every word the load wrote. Bit flips
// can pass the frame's checksum, so those cases run with --verify.
#include <sstream>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

constexpr int WORDS = 512;
const char PROMPT[] = "OK ? enter CRLF";

// The monitor's EEPROM at the start, and the image loaded into it: every
// word different, in every bit.
uint16_t start_word(int a) { return static_cast<uint16_t>(a * 0x9E37 + 0x4B1D); }
uint16_t loaded_word(int a) { return static_cast<uint16_t>(~start_word(a)); }

// What the link shows when it asks the operator: its report, one string a
// line (the first may follow the transfer table on its row), then PROMPT.
using report = std::vector<std::string>;

struct fault_case {
  const char* name;
  const char* key;  // the setting in the simulator's control file
  const char* on;
  const char* off;  // how it is cleared; nullptr: it ends by itself
  bool verify;      // kq5adj runs with --verify
  bool exact_save;  // the save through the fault reads every word right
  report save_report;  // empty: the save shows no report
  report load_report;
  // For a fault the operator is not told about: what the link's trace
  // shows of it, so that the case cannot pass with the fault not in effect.
  const char* traced = nullptr;
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

const report READ_TIME_OUT = {"rdt: time out 0"};
const report WRITE_TIME_OUT = {"wdt: time out 0"};
const std::string NOTHING_ARRIVED = "readdata: ack errorffffrdbf    0    1    2    3";

const fault_case fault_cases[] = {
    {"Unplugged", "unplugged", "on", "off", false, true, READ_TIME_OUT, WRITE_TIME_OUT},
    {"DsrStuckLow", "dsr", "low", "normal", false, true, READ_TIME_OUT, WRITE_TIME_OUT},
    {"DsrStuckHigh", "dsr", "high", "normal", false, true, READ_TIME_OUT, WRITE_TIME_OUT},
    // Replies to reads only: the load's writes are not touched.
    {"BadChecksum", "bad-checksum", "on", "off", false, true,
     {"READDATA: cmd:51 par    0", "readdata: ack error   6rdbf    6   4b   1d   6f"}, {}},
    // Eleven frames unanswered, then the monitor answers again.
    {"SilentForAWhile", "silent", "11", nullptr, false, true,
     {"READDATA: cmd:51 par    0", NOTHING_ARRIVED},
     {"WRITEDATA: cmd:11 par1    0 data b4e2 ecc   a7", "WRITEDATA: not ACK ffff"}},
    // 41 more frames answered, then none: word 0x29 is the first to fail.
    {"AnswerLimit", "answer-limit", "41", "-1", false, true,
     {"READDATA: cmd:51 par   29", NOTHING_ARRIVED},
     {"WRITEDATA: cmd:11 par1   29 data 5e13 ecc   ab", "WRITEDATA: not ACK ffff"}},
    // Reads have no read-back: the save may keep a word that two flips
    // spoilt, the load with verify may not.
    {"FlipsToMonitor", "flip-to-monitor", "0.01", "0", true, false, {}, {}, "reply time-out"},
    {"FlipsToPc", "flip-to-pc", "0.01", "0", true, false, {}, {}, "reply checksum wrong"},
};

// Where a main menu item is drawn, and its bar.
struct menu_item {
  int index;
  int row() const { return 3 + index % 5; }
  int col() const { return index < 5 ? 1 : 41; }
};
constexpr menu_item LOAD{0};
constexpr menu_item SAVE{6};

// A transfer table through a slow link takes its time.
constexpr auto TRANSFER_TIMEOUT = 50000ms;

std::vector<unsigned> image_words(const std::string& text) {
  std::istringstream in(text);
  std::vector<unsigned> words;
  for (unsigned w; words.size() < WORDS && in >> std::hex >> w;) words.push_back(w);
  return words;
}

int wrong_words(const std::vector<unsigned>& words, uint16_t (*want)(int)) {
  int wrong = 0;
  for (int a = 0; a < WORDS; a++)
    if (a >= static_cast<int>(words.size()) || words[a] != want(a)) wrong++;
  return wrong;
}

// Wide enough that no report wraps after a row of the transfer table.
e2e_options wide_terminal() {
  e2e_options o;
  o.cols = 132;
  return o;
}

class LinkFaults : public ::testing::TestWithParam<fault_case> {
 protected:
  e2e_terminal t{wide_terminal()};
  e2e_sim_control control{t};

  // Chooses the item the bar is on, answers its file prompt with `file`
  // and follows the transfer: through the fault when `expected` is given
  // (the report and prompt, the fault cleared, Return), back to the menu.
  void transfer(menu_item item, const char* file_prompt, const std::string& file, bool with_fault,
                const report& expected) {
    const fault_case& c = GetParam();
    ASSERT_TRUE(t.wait_reverse(item.row(), item.col(), 25));
    ASSERT_TRUE(t.wait_key_mode());
    if (with_fault) control.set(c.key, c.on);
    int bells = t.bells();
    t.key_enter();
    ASSERT_TRUE(t.wait_text(file_prompt));
    ASSERT_TRUE(t.wait_line_mode());
    t.type(file + "\r");
    if (!expected.empty()) {
      ASSERT_TRUE(t.wait_text(PROMPT, TRANSFER_TIMEOUT));
      ASSERT_TRUE(t.wait_line_mode());
      int r = t.find_row(PROMPT);
      int first = r - static_cast<int>(expected.size());
      ASSERT_GE(first, 1) << t.dump();
      EXPECT_TRUE(t.row_text(first).ends_with(expected[0])) << t.dump();
      for (std::size_t i = 1; i < expected.size(); i++)
        EXPECT_EQ(t.row_text(first + static_cast<int>(i)), expected[i]) << t.dump();
      EXPECT_EQ(t.row_text(r), PROMPT);
      EXPECT_EQ(t.bells(), bells + 1);
      // The program waits for the operator.
      EXPECT_TRUE(t.wait_quiet(150ms));
      EXPECT_FALSE(t.wait_reverse(item.row(), item.col(), 25, 0ms));
      if (c.off) control.set(c.key, c.off);
      t.key_enter();
      bells++;
    } else if (with_fault && c.off) {
      // Cleared once this transfer is done.
      ASSERT_TRUE(t.wait_reverse(item.row(), item.col(), 25, TRANSFER_TIMEOUT));
      control.set(c.key, c.off);
    }
    ASSERT_TRUE(t.wait_reverse(item.row(), item.col(), 25, TRANSFER_TIMEOUT));
    EXPECT_EQ(t.bells(), bells) << "a report no fault explains\n" << t.dump();
  }
};

TEST_P(LinkFaults, SaveAndLoadThroughTheFaultThenSaveBack) {
  const fault_case& c = GetParam();
  std::vector<std::string> start;  // 16 cells a line
  std::string image;
  for (int a = 0; a < WORDS; a++) {
    char buf[16];
    if (a % 16 == 0) {
      std::snprintf(buf, sizeof buf, "ee %03x", a);
      start.emplace_back(buf);
    }
    std::snprintf(buf, sizeof buf, " %04x", start_word(a));
    start.back() += buf;
    if (a % 8 == 0) image += "\r\n";
    std::snprintf(buf, sizeof buf, " %4x", loaded_word(a));
    image += buf;
  }
  e2e_kq5_state(t, {}, 0, start);
  t.write_file("load.usp", image);
  t.write_file("menuptr.usp", std::to_string(SAVE.index) + "\r\n");
  e2e_kq5_timings(t);
  std::vector<std::string> args = {"--sim"};
  if (c.verify) args.push_back("--verify");
  if (c.traced) args.insert(args.end(), {"--trace", "trace.txt"});
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, args));

  ASSERT_NO_FATAL_FAILURE(transfer(SAVE, "EEPROM -> FILE NAME", "saved.usp", true, c.save_report));
  if (c.exact_save) {
    EXPECT_EQ(wrong_words(image_words(t.read_file("saved.usp")), start_word), 0);
  }

  t.key_left();
  t.key_up();
  ASSERT_NO_FATAL_FAILURE(transfer(LOAD, "FILE -> EEPROM FILE NAME", "load.usp", true, c.load_report));

  t.key_right();
  t.key_down();
  ASSERT_NO_FATAL_FAILURE(transfer(SAVE, "EEPROM -> FILE NAME", "back.usp", false, {}));
  EXPECT_EQ(wrong_words(image_words(t.read_file("back.usp")), loaded_word), 0);

  t.type("e");
  ASSERT_TRUE(t.wait_exit_status(0));
  std::vector<unsigned> kept;
  for (int a = 0; a < WORDS; a++) kept.push_back(e2e_state_ee(t, "kq5sim.txt", static_cast<unsigned>(a)));
  EXPECT_EQ(wrong_words(kept, loaded_word), 0) << "in the simulated monitor's EEPROM";
  if (c.traced) {
    EXPECT_NE(t.read_file("trace.txt").find(c.traced), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(EachFault, LinkFaults, ::testing::ValuesIn(fault_cases),
                         [](const ::testing::TestParamInfo<fault_case>& i) { return i.param.name; });

}  // namespace
