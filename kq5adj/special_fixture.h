// Test fixture shared by the tests of the special procedures: a fresh
// temporary directory as the current directory, the simulated KQ5 monitor
// behind the real link, and a scripted terminal.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq5adj/kq5adj.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"
#include "testsupport/workdir.h"

// One EEPROM word write as the monitor received it.
struct ee_write {
  uint16_t address;
  uint16_t data;
  bool operator==(const ee_write&) const = default;
};

inline void PrintTo(const ee_write& w, std::ostream* os) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "{0x%03x, 0x%04x}", w.address, w.data);
  *os << buf;
}

class special_env : public ::testing::Test {
 protected:
  temp_workdir wd;
  term_script t;

  void SetUp() override { sim_start(SIM_KQ5, nullptr); }
  void TearDown() override { sim_stop(); }

  static void file(const std::string& name, const std::string& text) { write_file(name, text); }

  // The EEPROM words written since the frames were last cleared, in order.
  static std::vector<ee_write> ee_writes() {
    std::vector<ee_write> out;
    for (const sim_frame& f : sim_mon().frames) {
      if (f.read) continue;
      if (f.cmd == CMD_EE_WRITE0) out.push_back({f.param, f.data});
      if (f.cmd == CMD_EE_WRITE1) out.push_back({static_cast<uint16_t>(0x100 + f.param), f.data});
    }
    return out;
  }

  // The values written to one DAC register, in order.
  static std::vector<uint16_t> dac_writes(uint8_t reg) {
    std::vector<uint16_t> out;
    for (const sim_frame& f : sim_mon().frames)
      if (!f.read && f.cmd == CMD_DAC_WRITE && f.param == reg) out.push_back(f.data);
    return out;
  }

  static std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
  }

  // An EEPROM image as the image files hold it: 64 lines of 8 words.
  static std::string image_text(const std::vector<uint16_t>& words) {
    std::string s;
    char buf[8];
    for (std::size_t a = 0; a < words.size(); a++) {
      if (a % 8 == 0) s += "\r\n";
      std::snprintf(buf, sizeof buf, " %4x", words[a]);
      s += buf;
    }
    return s;
  }
};
