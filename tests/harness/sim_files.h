// The simulated monitor's files in a test's working directory: the state
// file it starts from (registers, mode word, EEPROM) and the control file
// through which a running simulator is given a signal and faults, as the
// monsim command would.
#pragma once

#include <cstdio>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/terminal.h"

// The state file of a KQ5 monitor ("kq5sim.txt"): registers 0x00 to 0x25
// and the mode word; the EEPROM stays factory-fresh unless ee lines are
// given ("ee ADDR v v v ..." in hexadecimal).
inline void e2e_kq5_state(const e2e_terminal& t, const std::vector<int>& dac, unsigned mode_word,
                          const std::vector<std::string>& ee_lines = {}) {
  std::string s = "family kq5\n";
  char buf[32];
  std::snprintf(buf, sizeof buf, "mode %04x\n", mode_word);
  s += buf;
  s += "dac 00";
  for (int v : dac) {
    std::snprintf(buf, sizeof buf, " %02x", v & 0xFF);
    s += buf;
  }
  s += "\n";
  for (const auto& l : ee_lines) s += l + "\n";
  t.write_file("kq5sim.txt", s);
}

// The "ee ADDR v v v ..." lines of a state file that give the EEPROM
// these cells, sixteen a line.
inline std::vector<std::string> e2e_ee_lines(const std::vector<unsigned>& cells) {
  std::vector<std::string> lines;
  char buf[32];
  for (std::size_t a = 0; a < cells.size(); a++) {
    if (a % 16 == 0) {
      std::snprintf(buf, sizeof buf, "ee %03zx", a);
      lines.emplace_back(buf);
    }
    std::snprintf(buf, sizeof buf, " %x", cells[a]);
    lines.back() += buf;
  }
  return lines;
}

// A state file of a monitor of `family` ("kq5" or "p4n") with factory
// registers and these EEPROM cells.
inline std::string e2e_state_text(const char* family, const std::vector<unsigned>& cells) {
  std::string s = std::string("family ") + family + "\n";
  for (const auto& l : e2e_ee_lines(cells)) s += l + "\n";
  return s;
}

// p4nadj's "vsrintp.dat" (three fields a record), which it reads at
// start-up before drawing its menu.
constexpr const char E2E_P4N_TIMINGS[] = "31.5 60.0 0\r\n48.4 60.0 0\r\n60.0 75.0 0\r\n68.7 75.0 0\r\n";
inline void e2e_p4n_timings(const e2e_terminal& t) { t.write_file("vsrintp.dat", E2E_P4N_TIMINGS); }

// kq5adj's "vsrintp.dat" (two fields a record); without it kq5adj reports
// the missing file at start-up and waits for Return before its menu.
constexpr const char E2E_KQ5_TIMINGS[] = "31.5 60.0\r\n48.4 60.0\r\n68.7 85.0\r\n91.1 85.0\r\n";
inline void e2e_kq5_timings(const e2e_terminal& t) { t.write_file("vsrintp.dat", E2E_KQ5_TIMINGS); }

// The cells of one kind ("ee" or "dac") of a simulator state file's text,
// by number ("ee ADDR v v v ..." lines, hexadecimal); -1 where the text
// has none.
inline std::vector<int> e2e_state_cells(const std::string& state, const std::string& kind, int count) {
  std::vector<int> cells(count, -1);
  std::istringstream in(state);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag;
    unsigned n = 0;
    if (!(words >> tag >> std::hex >> n) || tag != kind) continue;
    for (unsigned v = 0; n < cells.size() && words >> std::hex >> v; ++n) cells[n] = static_cast<int>(v);
  }
  return cells;
}

// One EEPROM cell of the state file a finished run left ("kq5sim.txt":
// words, "p4nsim.txt": bytes); 0x10000 when the file does not hold it.
inline unsigned e2e_state_ee(const e2e_terminal& t, const char* file, unsigned address) {
  int v = e2e_state_cells(t.read_file(file), "ee", static_cast<int>(address) + 1)[address];
  return v < 0 ? 0x10000 : static_cast<unsigned>(v);
}

// The state file of a running simulator: every register and EEPROM cell
// written so far is in it at once (the lines of what is in effect follow
// within a quarter of a second).
inline std::string e2e_state_now(const e2e_terminal& t, const char* file) { return t.read_file(file); }

// Settings for the running simulator, each applied once when it sees a
// newer change count. Written whole and renamed into place, so the
// simulator never reads half a file.
class e2e_sim_control {
 public:
  explicit e2e_sim_control(const e2e_terminal& t) : t_(t) {}

  // KEY VALUE, e.g. set("signal", "32 50 +-"), set("unplugged", "on"),
  // set("silent", "11").
  void set(const std::string& key, const std::string& value) {
    ++seq_;
    bool found = false;
    for (auto& e : entries_)
      if (e.key == key) {
        e.value = value;
        e.seq = seq_;
        found = true;
      }
    if (!found) entries_.push_back({key, value, seq_});
    std::string s = "seq " + std::to_string(seq_) + "\n";
    for (const auto& e : entries_) s += e.key + " " + std::to_string(e.seq) + " " + e.value + "\n";
    t_.write_file("monsim.ctl.new", s);
    std::filesystem::rename(t_.path("monsim.ctl.new"), t_.path("monsim.ctl"));
  }

 private:
  struct entry {
    std::string key, value;
    long seq;
  };
  const e2e_terminal& t_;
  long seq_ = 0;
  std::vector<entry> entries_;
};

// The EEPROM a test starts from: a value that differs from cell to cell,
// in the bits of mask; and the image a test loads over it, which changes
// every one of those bits.
inline unsigned e2e_start_cell(int a, unsigned mask) { return (static_cast<unsigned>(a) * 0x9E37u + 0x4B1Du) & mask; }
inline unsigned e2e_loaded_cell(int a, unsigned mask) { return ~e2e_start_cell(a, mask) & mask; }

// kq5adj's " 6) Clear User preset    " answered with "y": 72 EEPROM words
// written. From the main menu's first item; the menu remembers the item
// chosen last, so a second clearing (from_start false) starts on it.
inline void e2e_kq5_clear_user_presets(e2e_terminal& t, bool from_start = true) {
  if (from_start) {
    t.key_right();
    t.key_up();
  }
  ASSERT_TRUE(t.wait_reverse(3, 41, 25));
  t.key_enter();
  ASSERT_TRUE(t.wait_text("Okay ? (y/n)"));
  t.type("y\r");
  ASSERT_TRUE(t.wait_text("MAIN MENU"));
}
