// The link's failure handling through both programs in a real terminal,
// one case for each fault the simulated adapter and monitor can show: an
// image save and an image load through the fault, the link's report and
// prompt, the transfer carrying on once the fault is gone and Return is
// pressed, and a fault-free save-back that must find every cell the load
// wrote. Bit flips can pass the frame's checksum, so those cases run with
// --verify. The monitor's own EEPROM faults leave the link working and are
// shown by the version and error screen.
#include <sstream>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

const char PROMPT[] = "OK ? enter CRLF";

// Where a main menu item is drawn, in a menu of `per_column` rows a column.
struct menu_item {
  int index;
  int per_column;
  int row() const { return 3 + index % per_column; }
  int col() const { return index < per_column ? 1 : 41; }
};

struct program {
  const char* name;
  const char* path;
  std::vector<std::string> args;  // besides --sim
  const char* state_file;
  int ee_cells;
  unsigned mask;
  menu_item load, save, version;
};

const program kq5 = {"Kq5adj", KQ5ADJ_PATH, {}, "kq5sim.txt", 512, 0xFFFF,
                     {0, 5}, {6, 5}, {9, 5}};
const program p4n = {"P4nadj", P4NADJ_PATH, {"--service"}, "p4nsim.txt", 768, 0xFF,
                     {0, 8}, {5, 8}, {9, 8}};

constexpr int IMAGE_CELLS = 512;

// The monitor's EEPROM at the start, and the image loaded into it: every
// cell different, in every bit.
unsigned start_cell(const program& p, int a) { return e2e_start_cell(a, p.mask); }
unsigned loaded_cell(const program& p, int a) { return e2e_loaded_cell(a, p.mask); }

// What the link shows when it asks the operator: its report, one string a
// line (the first may follow the transfer table on its row), then PROMPT.
using report = std::vector<std::string>;

struct fault_case {
  const char* name;
  const char* key;  // the setting in the simulator's control file
  const char* on;
  const char* off;  // how it is cleared; nullptr: it ends by itself
  bool verify;      // the program runs with --verify
  bool exact_save;  // the save through the fault reads every cell right
  // The reports of the save and the load through the fault (empty: none),
  // which name the cells the fault first meets.
  report (*save_report)(const program& p);
  report (*load_report)(const program& p);
  // For a fault the operator is not told about: what the link's trace
  // shows of it, so that the case cannot pass with the fault not in effect.
  const char* traced = nullptr;
  // For a fault of the monitor's own: the line its error screen shows.
  const char* error_line = nullptr;
};

std::string format(const char* f, unsigned a, unsigned b = 0, unsigned c = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

report none(const program&) { return {}; }
report read_time_out(const program&) { return {"rdt: time out 0"}; }
report write_time_out(const program&) { return {"wdt: time out 0"}; }
const std::string NOTHING_ARRIVED = "readdata: ack errorffffrdbf    0    1    2    3";

// A reply to the read of cell 0 with a wrong checksum.
report bad_checksum(const program& p) {
  unsigned v = start_cell(p, 0);
  return {"READDATA: cmd:51 par    0",
          format("readdata: ack error   6rdbf    6 %4x %4x %4x", v >> 8, v & 0xFF, (6 + (v >> 8) + (v & 0xFF) + 1) & 0xFF)};
}
report read_unanswered_at(unsigned a) { return {format("READDATA: cmd:51 par %4x", a), NOTHING_ARRIVED}; }
report write_unanswered_at(const program& p, unsigned a) {
  unsigned v = loaded_cell(p, static_cast<int>(a));
  unsigned ecc = (0x11 + a + (v >> 8) + (v & 0xFF)) & 0xFF;
  return {format("WRITEDATA: cmd:11 par1 %4x data %4x ecc %4x", a, v, ecc), "WRITEDATA: not ACK ffff"};
}
report silent_save(const program&) { return read_unanswered_at(0); }
report silent_load(const program& p) { return write_unanswered_at(p, 0); }
// 41 more frames answered, then none: cell 0x29 is the first to fail.
report limit_save(const program&) { return read_unanswered_at(0x29); }
report limit_load(const program& p) { return write_unanswered_at(p, 0x29); }

const fault_case fault_cases[] = {
    {"Unplugged", "unplugged", "on", "off", false, true, read_time_out, write_time_out},
    {"DsrStuckLow", "dsr", "low", "normal", false, true, read_time_out, write_time_out},
    {"DsrStuckHigh", "dsr", "high", "normal", false, true, read_time_out, write_time_out},
    // Replies to reads only: the load's writes are not touched.
    {"BadChecksum", "bad-checksum", "on", "off", false, true, bad_checksum, none},
    // Eleven frames unanswered, then the monitor answers again.
    {"SilentForAWhile", "silent", "11", nullptr, false, true, silent_save, silent_load},
    {"AnswerLimit", "answer-limit", "41", "-1", false, true, limit_save, limit_load},
    // Without --verify two flips that cancel may spoil what is read or
    // written; with it, neither the save nor the load may keep one.
    {"FlipsToMonitor", "flip-to-monitor", "0.01", "0", true, true, none, none, "reply time-out"},
    {"FlipsToPc", "flip-to-pc", "0.01", "0", true, true, none, none, "reply checksum wrong"},
    // The monitor's EEPROM reports a fault; the link works as ever.
    {"EepromReadWriteError", "ee-rw-error", "on", "off", false, true, none, none, nullptr,
     "EEPROM read/write error"},
    {"EepromCheckError", "ee-check-error", "on", "off", false, true, none, none, nullptr,
     "Power on EEPROM check error"},
};

struct matrix_case {
  const program* p;
  const fault_case* fault;
  std::string name;
};

void PrintTo(const matrix_case& c, std::ostream* os) { *os << c.name; }

std::vector<matrix_case> matrix() {
  std::vector<matrix_case> v;
  for (const program* p : {&kq5, &p4n})
    for (const fault_case& f : fault_cases) v.push_back({p, &f, std::string(p->name) + f.name});
  return v;
}

// A transfer table through a slow link takes its time.
constexpr auto TRANSFER_TIMEOUT = 50000ms;

std::vector<unsigned> image_cells(const std::string& text) {
  std::istringstream in(text);
  std::vector<unsigned> cells;
  for (unsigned w; cells.size() < IMAGE_CELLS && in >> std::hex >> w;) cells.push_back(w);
  return cells;
}

int wrong_cells(const std::vector<unsigned>& cells, const program& p, unsigned (*want)(const program&, int)) {
  int wrong = 0;
  for (int a = 0; a < IMAGE_CELLS; a++)
    if (a >= static_cast<int>(cells.size()) || cells[a] != want(p, a)) wrong++;
  return wrong;
}

// Wide enough that no report wraps after a row of the transfer table.
e2e_options wide_terminal() {
  e2e_options o;
  o.cols = 132;
  return o;
}

class LinkFaults : public ::testing::TestWithParam<matrix_case> {
 protected:
  e2e_terminal t{wide_terminal()};
  e2e_sim_control control{t};
  const program& p = *GetParam().p;
  const fault_case& c = *GetParam().fault;

  // Moves the bar from one item of the main menu to another.
  void move(menu_item from, menu_item to) {
    if (from.col() != to.col()) from.col() < to.col() ? t.key_right() : t.key_left();
    for (int r = from.row(); r < to.row(); r++) t.key_down();
    for (int r = from.row(); r > to.row(); r--) t.key_up();
  }

  // Chooses the item the bar is on, answers its file prompt with `file`
  // and follows the transfer: through the fault when `expected` is given
  // (the report and prompt, the fault cleared, Return), back to the menu.
  void transfer(menu_item item, const char* file_prompt, const std::string& file, bool with_fault,
                const report& expected) {
    ASSERT_TRUE(t.wait_reverse(item.row(), item.col(), 20));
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
      EXPECT_TRUE(t.row_text(first).ends_with(expected[0])) << expected[0] << "\n" << t.dump();
      for (std::size_t i = 1; i < expected.size(); i++)
        EXPECT_EQ(t.row_text(first + static_cast<int>(i)), expected[i]) << t.dump();
      EXPECT_EQ(t.row_text(r), PROMPT);
      EXPECT_EQ(t.bells(), bells + 1);
      // The program waits for the operator.
      EXPECT_TRUE(t.wait_quiet(150ms));
      EXPECT_FALSE(t.wait_reverse(item.row(), item.col(), 20, 0ms));
      if (c.off) control.set(c.key, c.off);
      t.key_enter();
      bells++;
    } else if (with_fault && c.off && !c.error_line) {
      // Cleared once this transfer is done.
      ASSERT_TRUE(t.wait_reverse(item.row(), item.col(), 20, TRANSFER_TIMEOUT));
      control.set(c.key, c.off);
    }
    ASSERT_TRUE(t.wait_reverse(item.row(), item.col(), 20, TRANSFER_TIMEOUT));
    EXPECT_EQ(t.bells(), bells) << "a report no fault explains\n" << t.dump();
  }
};

TEST_P(LinkFaults, SaveAndLoadThroughTheFaultThenSaveBack) {
  std::vector<unsigned> cells;
  for (int a = 0; a < p.ee_cells; a++) cells.push_back(start_cell(p, a));
  std::string image;
  for (int a = 0; a < IMAGE_CELLS; a++) {
    char buf[16];
    if (a % 8 == 0) image += "\r\n";
    std::snprintf(buf, sizeof buf, " %4x", loaded_cell(p, a));
    image += buf;
  }
  t.write_file(p.state_file, e2e_state_text(p.ee_cells == 512 ? "kq5" : "p4n", cells));
  e2e_p4n_timings(t);
  t.write_file("load.usp", image);
  t.write_file("menuptr.usp", std::to_string(p.save.index) + "\r\n");
  std::vector<std::string> args = {"--sim"};
  args.insert(args.end(), p.args.begin(), p.args.end());
  if (c.verify) args.push_back("--verify");
  if (c.traced) args.insert(args.end(), {"--trace", "trace.txt"});
  ASSERT_TRUE(t.start(p.path, args));

  ASSERT_NO_FATAL_FAILURE(transfer(p.save, "EEPROM -> FILE NAME", "saved.usp", true, c.save_report(p)));
  if (c.exact_save) {
    EXPECT_EQ(wrong_cells(image_cells(t.read_file("saved.usp")), p, start_cell), 0);
  }

  move(p.save, p.load);
  ASSERT_NO_FATAL_FAILURE(transfer(p.load, "FILE -> EEPROM FILE NAME", "load.usp", true, c.load_report(p)));

  move(p.load, p.save);
  ASSERT_NO_FATAL_FAILURE(transfer(p.save, "EEPROM -> FILE NAME", "back.usp", false, {}));
  EXPECT_EQ(wrong_cells(image_cells(t.read_file("back.usp")), p, loaded_cell), 0);

  if (c.error_line) {
    // The monitor's own fault, shown on the version and error screen.
    move(p.save, p.version);
    ASSERT_TRUE(t.wait_reverse(p.version.row(), p.version.col(), 20));
    ASSERT_TRUE(t.wait_key_mode());
    t.key_enter();
    ASSERT_TRUE(t.wait_text("Hit any key"));
    EXPECT_TRUE(t.contains(c.error_line)) << t.dump();
    ASSERT_TRUE(t.wait_key_mode());
    t.type("z");
    ASSERT_TRUE(t.wait_reverse(p.version.row(), p.version.col(), 20));
    control.set(c.key, c.off);
  }

  ASSERT_TRUE(t.wait_key_mode());
  t.type("e");
  ASSERT_TRUE(t.wait_exit_status(0));
  std::vector<unsigned> kept;
  for (int a = 0; a < IMAGE_CELLS; a++) kept.push_back(e2e_state_ee(t, p.state_file, static_cast<unsigned>(a)));
  EXPECT_EQ(wrong_cells(kept, p, loaded_cell), 0) << "in the simulated monitor's EEPROM";
  for (int a = IMAGE_CELLS; a < p.ee_cells; a++)
    EXPECT_EQ(e2e_state_ee(t, p.state_file, static_cast<unsigned>(a)), start_cell(p, a)) << "cell " << a;
  if (c.traced) {
    EXPECT_NE(t.read_file("trace.txt").find(c.traced), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(EachFault, LinkFaults, ::testing::ValuesIn(matrix()),
                         [](const ::testing::TestParamInfo<matrix_case>& i) { return i.param.name; });

}  // namespace
