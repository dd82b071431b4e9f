// Both programs with --verify through a link that flips one bit in a
// hundred towards the monitor, towards the PC, or both ways: two flips
// that cancel pass the frame's 8-bit checksum, so a reply may carry
// another cell's value and a write may land on another cell. Nothing wrong
// may come of it: saved images equal the simulated EEPROM; a load leaves
// the whole EEPROM (beyond the image too) as the file and the untouched
// cells say; and each store a procedure makes leaves the EEPROM exactly as
// the same keys leave it on a clean link without --verify.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

const char PROMPT[] = "OK ? enter CRLF";

struct flip_case {
  const char* name;
  const char* to_monitor;
  const char* to_pc;
};

const flip_case flips[] = {
    {"ToMonitor", "0.01", "0"},
    {"ToPc", "0", "0.01"},
    {"BothWays", "0.01", "0.01"},
};

// Drives a program through a link that may stop to ask the operator: a
// link report and its prompt are answered with Return wherever they come.
struct driver {
  e2e_terminal& t;
  std::size_t answered = 0;

  std::size_t prompts() const {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = t.output().find(PROMPT, at)) != std::string::npos; at++) n++;
    return n;
  }
  void answer_prompts() {
    while (answered < prompts()) {
      // The prompt reads a typed line.
      EXPECT_TRUE(t.wait_line_mode());
      t.key_enter();
      answered++;
    }
  }
  // Until the program waits for its next key or line, answering prompts
  // on the way. A store's whole-EEPROM passes write nothing to the screen
  // for a long while (longer still under a sanitizer on a busy machine),
  // so a quiet screen does not tell that the program is done: its wait
  // for input does.
  void quiet() {
    for (;;) {
      ASSERT_TRUE(t.wait_idle(60000ms));
      if (answered == prompts()) return;
      answer_prompts();
    }
  }
  void see(const std::string& text) {
    ASSERT_TRUE(t.wait_for(
        [&] {
          answer_prompts();
          return t.contains(text);
        },
        text, 60000ms));
    quiet();
  }
  void send(const std::string& keys) {
    t.send(keys);
    quiet();
  }
  void up() {
    t.key_up();
    quiet();
  }
  void down() {
    t.key_down();
    quiet();
  }
};

struct program_case {
  const char* name;
  const char* path;
  std::vector<std::string> args;  // besides --sim
  const char* state_file;
  int ee_cells;
  unsigned mask;
  const char* menu_positions;  // the main menu's bar on its save item
};

const program_case kq5 = {"Kq5adj", KQ5ADJ_PATH, {}, "kq5sim.txt", 512, 0xFFFF, "6\r\n"};
const program_case p4n = {"P4nadj", P4NADJ_PATH, {"--service"}, "p4nsim.txt", 768, 0xFF, "5\r\n"};

// A fresh monitor's registers and an EEPROM of every kind of value.
void write_state(const e2e_terminal& t, const program_case& c) {
  std::vector<unsigned> cells;
  for (int a = 0; a < c.ee_cells; a++) cells.push_back(e2e_start_cell(a, c.mask));
  t.write_file(c.state_file, e2e_state_text(c.ee_cells == 512 ? "kq5" : "p4n", cells));
  t.write_file("vsrintp.dat", c.ee_cells == 512 ? "31.469 59.94 48.363 60.004 60.023 75.029 80 75\r\n"
                                                : E2E_P4N_TIMINGS);
}

// The EEPROM of the running simulator: its state file holds every cell
// as soon as it is written, and the program waits for a key.
std::vector<int> eeprom_now(const e2e_terminal& t, const program_case& c) {
  return e2e_state_cells(t.read_file(c.state_file), "ee", c.ee_cells);
}

int cells_differing(const std::vector<int>& a, const std::vector<int>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); i++)
    if (a[i] != b[i]) n++;
  return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// The cells that differ, for a failure's message.
std::string differences(const std::vector<int>& got, const std::vector<int>& want) {
  std::string out;
  char buf[48];
  for (std::size_t i = 0; i < got.size() && i < want.size(); i++)
    if (got[i] != want[i] && out.size() < 400) {
      std::snprintf(buf, sizeof buf, " %03zx: %x, not %x;", i, got[i], want[i]);
      out += buf;
    }
  return out;
}

std::vector<int> image_values(const std::string& text, int count) {
  std::vector<int> v;
  std::size_t at = 0;
  while (static_cast<int>(v.size()) < count) {
    at = text.find_first_not_of(" \r\n", at);
    if (at == std::string::npos) break;
    std::size_t end = text.find_first_of(" \r\n", at);
    v.push_back(std::stoi(text.substr(at, end - at), nullptr, 16));
    at = end;
  }
  return v;
}

// Starts a program on the simulator with the flips set (and the seed of
// the simulator's faults, when given).
void start(e2e_terminal& t, const program_case& c, const flip_case* f, const char* menu_positions,
           const char* seed = nullptr) {
  write_state(t, c);
  t.write_file("menuptr.usp", menu_positions);
  std::vector<std::string> args = {"--sim"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  if (f) {
    args.push_back("--verify");
    e2e_sim_control control(t);
    control.set("flip-to-monitor", f->to_monitor);
    control.set("flip-to-pc", f->to_pc);
    if (seed) control.set("seed", seed);
  }
  ASSERT_TRUE(t.start(c.path, args));
}

void leave(driver& d) {
  d.t.type("e");
  EXPECT_TRUE(d.t.wait_exit_status(0, 60000ms));
}

const char* main_title(const program_case& c) {
  return c.ee_cells == 512 ? "<< KQ5 ADJUST PROGRAM   MAIN MENU  >>" : "<< P4N Series ADJUST PROGRAM MAIN MENU  >>";
}

struct transfer_case {
  const program_case* program;
  const flip_case* flip;
  std::string name;
};

void PrintTo(const transfer_case& c, std::ostream* os) { *os << c.name; }

std::vector<transfer_case> transfer_cases() {
  std::vector<transfer_case> v;
  for (const program_case* p : {&kq5, &p4n})
    for (const flip_case& f : flips) v.push_back({p, &f, std::string(p->name) + f.name});
  return v;
}

class BitErrorTransfers : public ::testing::TestWithParam<transfer_case> {};

TEST_P(BitErrorTransfers, TenSavesAndTenLoadsAreExact) {
  const program_case& c = *GetParam().program;
  const int image_cells = 512;
  e2e_terminal t;
  driver d{t};
  ASSERT_NO_FATAL_FAILURE(start(t, c, GetParam().flip, c.menu_positions));
  ASSERT_NO_FATAL_FAILURE(d.see(main_title(c)));

  std::vector<int> start_cells;
  for (int a = 0; a < c.ee_cells; a++) start_cells.push_back(static_cast<int>(e2e_start_cell(a, c.mask)));
  const std::vector<int> start_image(start_cells.begin(), start_cells.begin() + image_cells);
  for (int i = 0; i < 10; i++) {
    char file[16];
    std::snprintf(file, sizeof file, "s%d.usp", i);
    d.send("\r");
    ASSERT_NO_FATAL_FAILURE(d.see("EEPROM -> FILE NAME"));
    d.send(std::string(file) + "\r");
    ASSERT_NO_FATAL_FAILURE(d.see(main_title(c)));
    EXPECT_EQ(cells_differing(image_values(t.read_file(file), image_cells), start_image), 0) << file;
  }

  // To the load item, the first.
  if (c.ee_cells == 512) {
    t.key_left();
    d.up();
  } else {
    for (int i = 0; i < 5; i++) d.up();
  }
  for (int i = 0; i < 10; i++) {
    char file[16];
    std::snprintf(file, sizeof file, "l%d.usp", i);
    std::vector<int> want = start_cells;
    std::string text;
    for (int a = 0; a < image_cells; a++) {
      want[a] = static_cast<int>((e2e_start_cell(a, c.mask) ^ ((i + 1) * 0x1D3Bu + a * 0x55u)) & c.mask);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%s %x", a % 16 ? "" : "\r\n", want[a]);
      text += buf;
    }
    t.write_file(file, text);
    d.send("\r");
    ASSERT_NO_FATAL_FAILURE(d.see("FILE -> EEPROM FILE NAME"));
    d.send(std::string(file) + "\r");
    ASSERT_NO_FATAL_FAILURE(d.see(main_title(c)));
    std::vector<int> now = eeprom_now(t, c);
    EXPECT_EQ(cells_differing(now, want), 0) << file << differences(now, want);
  }
  EXPECT_NE(t.read_file(c.state_file).find("now faults flip-to-"), std::string::npos) << "the flips not in effect";
  leave(d);
}

INSTANTIATE_TEST_SUITE_P(EachWay, BitErrorTransfers, ::testing::ValuesIn(transfer_cases()),
                         [](const ::testing::TestParamInfo<transfer_case>& i) { return i.param.name; });

// One procedure's store made 20 times from its screens.
struct store_case {
  const char* name;
  const program_case* program;
  const char* menu_positions;  // the bar on the procedure's item
  // Opens the procedure and makes its stores, calling stored() after each.
  void (*run)(driver& d, const std::function<void()>& stored);
};

constexpr int STORES = 20;

// The VSR store of both programs at INTP[0]: its first setting one up.
void vsr_stores(driver& d, const std::function<void()>& stored) {
  d.send("\r");
  ASSERT_NO_FATAL_FAILURE(d.see("VSR MENU"));
  for (int i = 0; i < STORES; i++) {
    d.send("\r");
    ASSERT_NO_FATAL_FAILURE(d.see("Please input 'THIS' timing"));
    d.send("\r");
    ASSERT_NO_FATAL_FAILURE(d.see("INTP MENU"));
    d.send("\r");
    d.up();
    d.send("\r");
    d.send("e");
    ASSERT_NO_FATAL_FAILURE(d.see("VSR MENU"));
    stored();
  }
  d.send("e");
}

// The factory preset store of both programs: one setting one up.
void preset_stores(driver& d, const std::function<void()>& stored) {
  d.send("\r");
  for (int i = 0; i < STORES; i++) {
    ASSERT_NO_FATAL_FAILURE(d.see("Input any PRESET timing"));
    d.send("\r");
    ASSERT_NO_FATAL_FAILURE(d.see("PRESET MENU"));
    d.send("\r");
    d.up();
    d.send("\r");
    d.send("e");
    ASSERT_NO_FATAL_FAILURE(d.see("Another timing adjust ? (y/n)"));
    stored();
    d.send(i + 1 < STORES ? "y\r" : "n\r");
  }
}

// kq5adj's video level factor, one step up each time.
void video_level_stores(driver& d, const std::function<void()>& stored) {
  d.send("\r");
  for (int i = 0; i < STORES; i++) {
    ASSERT_NO_FATAL_FAILURE(d.see("Which data do you wanna change"));
    d.send("1\r");
    ASSERT_NO_FATAL_FAILURE(d.see("then hit return key !"));
    d.send("\r");
    ASSERT_NO_FATAL_FAILURE(d.see("HIT RETURN KEY !"));
    d.up();
    d.send("\r");
    stored();
  }
  ASSERT_NO_FATAL_FAILURE(d.see("Which data do you wanna change"));
  d.send("e\r");
}

// p4nadj's service screen byte write, over all three pages.
void byte_write_stores(driver& d, const std::function<void()>& stored) {
  for (int i = 0; i < STORES; i++) {
    d.send("\r");
    ASSERT_NO_FATAL_FAILURE(d.see("input address > 0x"));
    char line[32];
    std::snprintf(line, sizeof line, "%x\r", (0x2C4 + i * 0x95) % 0x300);
    d.send(line);
    ASSERT_NO_FATAL_FAILURE(d.see("New data : 0x"));
    std::snprintf(line, sizeof line, "%x\r", (i * 0x3B + 7) & 0xFF);
    d.send(line);
    stored();
  }
}

// p4nadj's 9300K sub contrast, the first row one up each time.
void sub_contrast_stores(driver& d, const std::function<void()>& stored) {
  d.send("\r");
  for (int i = 0; i < STORES; i++) {
    ASSERT_NO_FATAL_FAILURE(d.see("What data, do you want to change"));
    d.send("2\r");
    ASSERT_NO_FATAL_FAILURE(d.see("then hit return key ! "));
    d.send("\r");
    ASSERT_NO_FATAL_FAILURE(d.see("SUB CONTRAST ADJUST >>"));
    d.send("\r");
    d.up();
    d.send("\r");
    d.send("e");
    stored();
  }
  ASSERT_NO_FATAL_FAILURE(d.see("What data, do you want to change"));
  d.send("e\r");
}

const store_case store_cases[] = {
    {"Kq5adjVsr", &kq5, "2\r\n", vsr_stores},
    {"Kq5adjPreset", &kq5, "4\r\n", preset_stores},
    {"Kq5adjVideoLevel", &kq5, "7\r\n", video_level_stores},
    {"P4nadjVsr", &p4n, "1\r\n", vsr_stores},
    {"P4nadjPreset", &p4n, "3\r\n", preset_stores},
    {"P4nadjByteWrite", &p4n, "12\r\n", byte_write_stores},
    {"P4nadjSubContrast", &p4n, "7\r\n", sub_contrast_stores},
};

struct store_run {
  const store_case* store;
  const flip_case* flip;
  std::string name;
};

void PrintTo(const store_run& r, std::ostream* os) { *os << r.name; }

std::vector<store_run> store_runs() {
  std::vector<store_run> v;
  for (const store_case& s : store_cases)
    for (const flip_case& f : flips) v.push_back({&s, &f, std::string(s.name) + f.name});
  return v;
}

class BitErrorStores : public ::testing::TestWithParam<store_run> {};

// The EEPROM after each store on a clean link without --verify, then the
// same keys through the flips with --verify.
TEST_P(BitErrorStores, EachStoreChangesWhatItShouldAndNothingElse) {
  const store_case& s = *GetParam().store;
  const flip_case& f = *GetParam().flip;
  const program_case& c = *s.program;
  std::vector<std::vector<int>> clean;
  {
    e2e_terminal t;
    driver d{t};
    ASSERT_NO_FATAL_FAILURE(start(t, c, nullptr, s.menu_positions));
    ASSERT_NO_FATAL_FAILURE(d.see(main_title(c)));
    ASSERT_NO_FATAL_FAILURE(s.run(d, [&] { clean.push_back(eeprom_now(t, c)); }));
    ASSERT_NO_FATAL_FAILURE(d.see(main_title(c)));
    leave(d);
  }
  ASSERT_EQ(clean.size(), static_cast<std::size_t>(STORES));
  // Each store changed something.
  for (int i = 1; i < STORES; i++) EXPECT_NE(clean[i], clean[i - 1]) << "store " << i;

  e2e_terminal t;
  driver d{t};
  ASSERT_NO_FATAL_FAILURE(start(t, c, &f, s.menu_positions));
  ASSERT_NO_FATAL_FAILURE(d.see(main_title(c)));
  std::size_t n = 0;
  ASSERT_NO_FATAL_FAILURE(s.run(d, [&] {
    ASSERT_LT(n, clean.size());
    const std::vector<int>& want = clean[n++];
    std::vector<int> now = eeprom_now(t, c);
    EXPECT_EQ(cells_differing(now, want), 0) << "store " << n << differences(now, want);
  }));
  ASSERT_NO_FATAL_FAILURE(d.see(main_title(c)));
  EXPECT_NE(t.read_file(c.state_file).find("now faults flip-to-"), std::string::npos) << "the flips not in effect";
  leave(d);
  EXPECT_EQ(n, clean.size());
}

INSTANTIATE_TEST_SUITE_P(EachProcedure, BitErrorStores, ::testing::ValuesIn(store_runs()),
                         [](const ::testing::TestParamInfo<store_run>& i) { return i.param.name; });

}  // namespace

namespace {

// Live steps through a line that flips bits towards the monitor, with
// --verify: a register write damaged into an EEPROM write passes its own
// read-back, so leaving the screen without storing must still leave every
// EEPROM cell as it was. kq5adj's OTHER menu on G2, left with q; p4nadj's
// DAC CHANGE on its first register, left with e. With the seeds given,
// some of these frames do land in the EEPROM of both monitors: without the
// check on leaving, cells stay changed (a change to the link's frames may
// need other seeds to show it).
struct live_case {
  const char* name;
  const program_case* program;
  const char* menu_positions;  // the bar on the procedure's item
  const char* seed;
};

const live_case live_cases[] = {
    {"Kq5adjOther", &kq5, "3\r\n", "22"},
    {"P4nadjDacChange", &p4n, "15\r\n", "5"},
};

constexpr int LIVE_STEPS = 300;

void PrintTo(const live_case& c, std::ostream* os) { *os << c.name; }

class BitErrorLiveSteps : public ::testing::TestWithParam<live_case> {};

TEST_P(BitErrorLiveSteps, LeaveEveryEepromCellAsItWas) {
  const live_case& l = GetParam();
  const program_case& c = *l.program;
  const flip_case towards_monitor = {"ToMonitor", "0.01", "0"};
  e2e_terminal t;
  driver d{t};
  ASSERT_NO_FATAL_FAILURE(start(t, c, &towards_monitor, l.menu_positions, l.seed));
  ASSERT_NO_FATAL_FAILURE(d.see(main_title(c)));
  d.send("\r");
  if (c.ee_cells == 512) {
    ASSERT_NO_FATAL_FAILURE(d.see("OTHER"));
  } else {
    ASSERT_NO_FATAL_FAILURE(d.see("What data, do you want to change ( 1 - 3  ,  e:exit ) ? -> "));
    d.send("2\r");
    ASSERT_NO_FATAL_FAILURE(d.see("DAC CHANGE MENU"));
  }
  // The first item, stepped up and down in turn (typed ahead), then
  // Return ends its editing.
  t.key_enter();
  for (int i = 0; i < LIVE_STEPS / 2; i++) {
    t.key_up();
    t.key_down();
  }
  d.send("\r");
  if (c.ee_cells == 512) {
    d.send("q");
  } else {
    d.send("e");
    ASSERT_NO_FATAL_FAILURE(d.see("What data, do you want to change ( 1 - 3  ,  e:exit ) ? -> "));
    d.send("e\r");
  }
  ASSERT_NO_FATAL_FAILURE(d.see(main_title(c)));
  EXPECT_NE(t.read_file(c.state_file).find("now faults flip-to-"), std::string::npos) << "the flips not in effect";
  leave(d);
  // Written whole when the program ends.
  std::vector<int> now = e2e_state_cells(t.read_file(c.state_file), "ee", c.ee_cells);
  std::vector<int> start_cells;
  for (int a = 0; a < c.ee_cells; a++) start_cells.push_back(static_cast<int>(e2e_start_cell(a, c.mask)));
  EXPECT_EQ(cells_differing(now, start_cells), 0) << differences(now, start_cells);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, BitErrorLiveSteps, ::testing::ValuesIn(live_cases),
                         [](const ::testing::TestParamInfo<live_case>& i) { return i.param.name; });

}  // namespace
