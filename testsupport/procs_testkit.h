// Test kit for the alignment procedures of both programs: each test runs
// in a fresh directory of its own with the simulated monitor of the
// program's family, and reads back the frames the monitor received as
// short readable strings.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim.h"
#include "testsupport/term_script.h"
#include "testsupport/workdir.h"

// A scripted terminal that can change the world (the signal generator, the
// monitor) at the moment the operator reaches a point in the script.
struct timed_script : term_script {
  std::vector<std::pair<std::size_t, std::function<void()>>> events;

  // Runs f just before the next byte typed from now on is read.
  void then(std::function<void()> f) { events.emplace_back(input.size(), std::move(f)); }

  int key_read() override {
    for (auto& e : events) {
      if (e.second && pos >= e.first) {
        auto f = std::move(e.second);
        e.second = nullptr;
        f();
      }
    }
    return term_script::key_read();
  }
};

// "R 51 69" for a read of command 0x51, parameter 0x69; "W 11 69 4031"
// for a write with data 0x4031; "A f1" for a command-only frame.
inline std::string frame_text(const sim_frame& f) {
  char buf[32];
  if (f.read)
    std::snprintf(buf, sizeof buf, "R %02x %02x", f.cmd, f.param);
  else if (f.cmd >= 0x80)
    std::snprintf(buf, sizeof buf, "A %02x", f.cmd);
  else
    std::snprintf(buf, sizeof buf, "W %02x %02x %04x", f.cmd, f.param, f.data);
  return buf;
}

// The monitor's answer to the next read is this value.
inline void next_answer(uint16_t v) { sim_answer_next(v); }

template <int FAMILY>
struct sim_procs_test : ::testing::Test {
  temp_workdir wd;

  void SetUp() override { sim_start(FAMILY, nullptr); }
  void TearDown() override { sim_stop(); }

  // Every frame from index `from` on, as text.
  static std::vector<std::string> frames_from(std::size_t from) {
    std::vector<std::string> out;
    const auto& fr = sim_mon().frames;
    for (std::size_t i = from; i < fr.size(); i++) out.push_back(frame_text(fr[i]));
    return out;
  }
  // Only the writes (and command-only frames).
  static std::vector<std::string> writes_from(std::size_t from) {
    std::vector<std::string> out;
    const auto& fr = sim_mon().frames;
    for (std::size_t i = from; i < fr.size(); i++)
      if (!fr[i].read) out.push_back(frame_text(fr[i]));
    return out;
  }
  static std::size_t frame_count() { return sim_mon().frames.size(); }
};
