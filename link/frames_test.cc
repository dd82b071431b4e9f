// READDATA and WRITEDATA frames through the simulated adapter and monitor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/term_linux.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"
#include "testsupport/workdir.h"

namespace {

// kq5adj's back-off unit, which these tests run with.
constexpr long LINK_BACKOFF_UNIT = 100;

using bytes = std::vector<uint8_t>;

// An operator who mends the link (clears every fault) when pressing
// Return for the `mend_at`-th time.
struct operator_script : term_script {
  int returns = 0;
  int mend_at = 1;
  int line_read() override {
    int c = term_script::line_read();
    if (c == '\n' && ++returns == mend_at) sim_mon().faults = sim_faults();
    return c;
  }
};

struct frames : ::testing::Test {
  term_script no_operator;  // replaced by a test's own script where it has one
  void SetUp() override {
    sim_start(SIM_KQ5, nullptr);
    link_set_backoff_unit(LINK_BACKOFF_UNIT);
  }
  void TearDown() override {
    link_verify_writes(nullptr, 0);
    sim_stop();
  }
  const bytes& wire() { return sim_mon().to_monitor; }
};

struct read_case {
  uint16_t cmd, par;
  bytes sent;
};

TEST_F(frames, readdata_sends_command_parameter_low_byte_and_checksum) {
  const read_case cases[] = {
      {0x59, 0x00, {0x59, 0x00, 0x59}},
      {0x51, 0x10, {0x51, 0x10, 0x61}},
      {0x52, 0x1A5, {0x52, 0xA5, 0xF7}},  // only the parameter's low byte
      {0x50, 0xF0, {0x50, 0xF0, 0x40}},   // checksum modulo 256
  };
  for (const read_case& c : cases) {
    sim_mon().to_monitor.clear();
    uint16_t value = 0;
    EXPECT_EQ(readdata(c.cmd, c.par, &value), 0);
    EXPECT_EQ(wire(), c.sent) << std::hex << c.cmd;
  }
}

TEST_F(frames, readdata_delivers_the_monitors_value) {
  sim_mon().ee[0x1A5] = 0xBEEF;
  sim_mon().dac[0x22] = 0x5A;
  uint16_t value = 0;
  readdata(0x52, 0xA5, &value);
  EXPECT_EQ(value, 0xBEEF);
  readdata(0x50, 0x22, &value);
  EXPECT_EQ(value, 0x5A);
  // 56 clock periods: 3 bytes out, 4 back, nothing more.
  sim_mon().to_monitor.clear();
  uint64_t periods = sim_clock_periods();
  readdata(0x59, 0, &value);
  EXPECT_EQ(sim_clock_periods() - periods, 56u);
}

TEST_F(frames, reply_acceptance_uses_the_constant_ack) {
  struct {
    bytes reply;
    bool accepted;
  } cases[] = {
      {{0x06, 0x12, 0x34, 0x4C}, true},
      {{0x15, 0x12, 0x34, 0x4C}, true},  // first byte not examined
      {{0x06, 0x12, 0x34, 0x4D}, false},
  };
  for (const auto& c : cases) {
    sim_mon().to_monitor.clear();
    sim_mon().ee[0x10] = 0x0777;
    sim_next_reply(c.reply);
    uint64_t passes = sim_pause_passes();
    uint16_t value = 0;
    readdata(0x51, 0x10, &value);
    if (c.accepted) {
      EXPECT_EQ(value, 0x1234);
      EXPECT_EQ(wire().size(), 3u);
    } else {
      // Sent again at once, and the monitor's own answer taken.
      EXPECT_EQ(value, 0x0777);
      EXPECT_EQ(wire(), (bytes{0x51, 0x10, 0x61, 0x51, 0x10, 0x61}));
      EXPECT_EQ(sim_pause_passes(), passes);
    }
  }
}

TEST_F(frames, writedata_frames) {
  struct {
    uint16_t cmd, par, data;
    bytes sent;
  } cases[] = {
      {0x10, 0x05, 0x0080, {0x10, 0x05, 0x00, 0x80, 0x95}},
      {0x11, 0x10, 0x1234, {0x11, 0x10, 0x12, 0x34, 0x67}},
      {0x12, 0x1C9, 0xFFFF, {0x12, 0xC9, 0xFF, 0xFF, 0xD9}},
      {0xF1, 0x00, 0x0000, {0xF1, 0xF1}},  // an action: command and checksum
      {0xFE, 0x33, 0x4444, {0xFE, 0xFE}},  // parameter and data not sent
  };
  for (const auto& c : cases) {
    sim_mon().to_monitor.clear();
    EXPECT_EQ(writedata(c.cmd, c.par, c.data), 0);
    EXPECT_EQ(wire(), c.sent) << std::hex << c.cmd;
  }
  EXPECT_EQ(sim_mon().dac[0x05], 0x80);
  EXPECT_EQ(sim_mon().ee[0x10], 0x1234);
  EXPECT_EQ(sim_mon().ee[0x1C9], 0xFFFF);
}

TEST_F(frames, any_single_reply_byte_completes_a_write) {
  sim_next_reply({0x99});
  EXPECT_EQ(writedata(0x10, 0x06, 0x0042), 0);
  EXPECT_EQ(sim_mon().to_monitor.size(), 5u);
  EXPECT_EQ(sim_mon().dac[0x06], 0x42);
}

TEST_F(frames, unplugged_writedata_reports_byte_0_and_goes_on_with_the_next) {
  operator_script op;
  op.type("\n");
  sim_mon().faults.unplugged = true;
  EXPECT_EQ(writedata(0x10, 0x05, 0x0080), 0);
  EXPECT_EQ(op.take(), "wdt: time out 0\n\aOK ? enter CRLF");
  // Eleven attempts on the first byte, without a pause between them; the
  // rest of that frame was incomplete, the next attempt went through.
  EXPECT_GE(sim_status_reads(), 11u * 65536u);
  EXPECT_EQ(sim_pause_passes(), 0u);
  EXPECT_EQ(sim_mon().to_monitor, (bytes{0x05, 0x00, 0x80, 0x95, 0x10, 0x05, 0x00, 0x80, 0x95}));
  ASSERT_EQ(sim_mon().frames.size(), 1u);
  EXPECT_EQ(sim_mon().dac[0x05], 0x80);
}

TEST_F(frames, unplugged_readdata_backs_off_between_attempts) {
  operator_script op;
  op.type("\n");
  sim_mon().faults.unplugged = true;
  uint16_t value = 0;
  readdata(0x59, 0, &value);
  EXPECT_EQ(op.take(), "\nrdt: time out 0\n\aOK ? enter CRLF");
  // Ten back-offs on the first byte (none after the 11th failure), one
  // after the cut-short frame went unanswered.
  EXPECT_EQ(sim_pause_passes(), 11u * 100u * LINK_BACKOFF_UNIT);
  EXPECT_EQ(value, 3178);  // 100000 / 31.469 kHz
}

TEST_F(frames, missing_reply_report_and_the_count_starting_again) {
  operator_script op;
  op.mend_at = 2;
  op.type("\n\n");
  sim_mon().faults.answer_limit = 0;
  uint16_t value = 0;
  readdata(0x59, 0, &value);
  const std::string report =
      "READDATA: cmd:59 par    0 \nreaddata: ack errorffffrdbf    0    1    2    3\n\aOK ? enter CRLF";
  EXPECT_EQ(op.take(), report + report);
  EXPECT_EQ(sim_pause_passes(), 22u * 100u * LINK_BACKOFF_UNIT);  // after every missing reply
  EXPECT_EQ(value, 3178);
  EXPECT_EQ(sim_mon().to_monitor.size(), 23u * 3u);
}

TEST_F(frames, missing_write_reply_report_shows_what_the_caller_passed) {
  struct {
    uint16_t cmd, par, data;
    const char* report;
  } cases[] = {
      {0x10, 0x05, 0x0080, "WRITEDATA: cmd:10 par1    5 data   80 ecc   95\nWRITEDATA: not ACK ffff\n"},
      {0xF1, 0x03, 0x0044, "WRITEDATA: cmd:f1 par1    3 data   44 ecc   f1\nWRITEDATA: not ACK ffff\n"},
  };
  for (const auto& c : cases) {
    operator_script op;
    op.type("\n");
    sim_mon().faults.answer_limit = 0;
    sim_mon().frames.clear();
    writedata(c.cmd, c.par, c.data);
    EXPECT_EQ(op.take(), std::string(c.report) + "\aOK ? enter CRLF");
    EXPECT_EQ(sim_mon().frames.size(), 1u);
  }
  EXPECT_EQ(sim_pause_passes(), 0u);
}

TEST_F(frames, replies_that_keep_a_wrong_checksum_reach_the_operator) {
  operator_script op;
  op.type("\n");
  sim_mon().faults.bad_checksum = true;
  sim_mon().ee[0x20] = 0x1234;
  uint16_t value = 0;
  readdata(0x51, 0x20, &value);
  EXPECT_EQ(op.take(),
            "READDATA: cmd:51 par   20 \nreaddata: ack error   6rdbf    6   12   34   4d\n\aOK ? enter CRLF");
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(sim_mon().to_monitor.size(), 12u * 3u);
  EXPECT_EQ(sim_pause_passes(), 0u);  // asked again at once each time
}

TEST_F(frames, fail_prompt_discards_the_whole_line) {
  term_script t;
  t.type("abc\nx");
  link_fail_prompt();
  EXPECT_EQ(t.take(), "\aOK ? enter CRLF");
  EXPECT_EQ(t.pos, 4u);
}

TEST_F(frames, end_of_input_at_the_prompt_ends_the_program) {
  EXPECT_EXIT(
      {
        term_script t;
        t.end_expected = true;
        sim_mon().faults.unplugged = true;
        writedata(0x10, 0, 0);
      },
      ::testing::ExitedWithCode(LINK_FAILED_STATUS), "");
}

TEST_F(frames, backoff_is_count_units_of_calibrated_passes) {
  EXPECT_EQ(link_backoff(7), 7);
  EXPECT_EQ(sim_pause_passes(), 7u * LINK_BACKOFF_UNIT);
  link_set_backoff_unit(1000);  // p4nadj's unit
  link_backoff(3);
  EXPECT_EQ(sim_pause_passes(), 7u * LINK_BACKOFF_UNIT + 3000u);
}

TEST_F(frames, trace_shows_each_exchange_and_failure) {
  FILE* f = std::tmpfile();
  link_trace(f);
  sim_mon().ee[0x10] = 0x1234;
  uint16_t value = 0;
  sim_next_reply({0x06, 0x12, 0x34, 0x4D});
  readdata(0x51, 0x10, &value);
  writedata(0x10, 0x05, 0x0080);
  writedata(0xF1, 0, 0);
  link_trace(nullptr);
  std::rewind(f);
  char buf[1024] = {};
  std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf),
            "read  51 10: reply checksum wrong: 06 12 34 4d\n"
            "read  51 10 -> 06 12 34 4c = 1234\n"
            "write 10 05 0080 -> 06\n"
            "action f1 -> 06\n");
}

TEST_F(frames, trace_of_a_dead_line_shows_each_attempt_and_the_prompt) {
  operator_script op;
  op.type("\n");
  FILE* f = std::tmpfile();
  link_trace(f);
  sim_mon().faults.answer_limit = 0;
  writedata(0x10, 0x05, 0x0080);
  link_trace(nullptr);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  std::string attempt = "write 10 05 0080: no reply (time-out)\n";
  std::string expected;
  for (int i = 0; i < 11; ++i) expected += attempt;
  expected += "11 failures: operator asked to acknowledge\nwrite 10 05 0080 -> 06\n";
  EXPECT_EQ(text, expected);
}

// The program's trace of a long run of exchanges to a reader that is slow
// to take it: a pipe that is full, so each write waits, and signals
// arriving meanwhile (the terminal layer catches them without restarting
// interrupted calls).
void trace_to_a_slow_pipe(int write_end) {
  term_linux_start();
  FILE* f = fdopen(write_end, "w");
  std::setvbuf(f, nullptr, _IOLBF, 0);
  link_trace(f);
  for (int i = 0; i < 512; ++i) {
    uint16_t value = 0;
    readdata(0x51, static_cast<uint16_t>(i & 0xFF), &value);
  }
  link_trace(nullptr);
  std::fclose(f);
  _exit(0);
}

TEST_F(frames, trace_lines_survive_signals_while_the_trace_waits_for_its_reader) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  fcntl(p[1], F_SETPIPE_SZ, 4096);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    trace_to_a_slow_pipe(p[1]);
  }
  close(p[1]);
  std::string text;
  char buf[64];
  // The first line shows that the signals are caught; from then on the
  // pipe fills, the writer waits, and a signal comes in.
  for (bool first = true;; first = false) {
    usleep(2000);
    if (!first) kill(pid, SIGHUP);
    usleep(500);
    ssize_t n = read(p[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Every line, and each whole: "read  51 xx -> 06 hh ll cc = hhll".
  int lines = 0;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_EQ(end - at, 33u) << text.substr(at, end - at);
    EXPECT_EQ(text.compare(at, 9, "read  51 "), 0) << text.substr(at, end - at);
    ++lines;
  }
  EXPECT_EQ(lines, 512);
  EXPECT_EQ(text.back(), '\n');
}

// kq5adj's read-back table: a page's word with the same parameter.
const link_write_check word_checks[] = {{0x11, 0x51, 0xFFFF}, {0x12, 0x52, 0xFFFF}};
// p4nadj's: the low byte of the answer.
const link_write_check byte_checks[] = {{0x12, 0x52, 0x00FF}};

TEST_F(frames, verify_reads_each_eeprom_write_back) {
  link_verify_writes(word_checks, 2);
  struct {
    uint16_t cmd, par, data;
    bytes sent;
  } cases[] = {
      {0x11, 0x10, 0x1234, {0x11, 0x10, 0x12, 0x34, 0x67, 0x51, 0x10, 0x61}},
      {0x12, 0x1A5, 0xBEEF, {0x12, 0xA5, 0xBE, 0xEF, 0x64, 0x52, 0xA5, 0xF7}},
      {0x10, 0x05, 0x0080, {0x10, 0x05, 0x00, 0x80, 0x95}},  // a register: not read back
      {0xF1, 0x00, 0x0000, {0xF1, 0xF1}},
  };
  for (const auto& c : cases) {
    sim_mon().to_monitor.clear();
    EXPECT_EQ(writedata(c.cmd, c.par, c.data), 0);
    EXPECT_EQ(wire(), c.sent) << std::hex << c.cmd;
  }
  EXPECT_EQ(sim_mon().ee[0x1A5], 0xBEEF);
}

TEST_F(frames, verify_compares_only_the_bits_of_the_mask) {
  struct {
    const link_write_check* checks;
    int count;
    bool accepted;
  } cases[] = {
      {byte_checks, 1, true},   // the byte in the low half is what counts
      {word_checks, 2, false},  // a word must match whole
  };
  for (const auto& c : cases) {
    link_verify_writes(c.checks, c.count);
    sim_mon().to_monitor.clear();
    sim_next_reply({0x06});
    sim_answer_next(0x12A5);
    writedata(0x12, 0x1C9, 0x00A5);
    // Written again after a mismatch; the monitor's own answer then fits.
    EXPECT_EQ(wire().size(), c.accepted ? 8u : 16u);
  }
}

TEST_F(frames, verify_writes_again_and_reports_every_11th_mismatch) {
  operator_script op;
  op.type("\n");
  link_verify_writes(word_checks, 2);
  // Eleven writes that do not stick, then the monitor's own answers.
  for (int i = 0; i < 11; ++i) {
    sim_next_reply({0x06});
    sim_answer_next(0x4321);
  }
  writedata(0x12, 0x1A5, 0x1234);
  EXPECT_EQ(op.take(), "WRITEDATA: verify cmd:12 par1  1a5 data 1234 read 4321\n\aOK ? enter CRLF");
  const bytes attempt = {0x12, 0xA5, 0x12, 0x34, 0xFD, 0x52, 0xA5, 0xF7};
  bytes expected;
  for (int i = 0; i < 12; ++i) expected.insert(expected.end(), attempt.begin(), attempt.end());
  EXPECT_EQ(wire(), expected);
  EXPECT_EQ(sim_mon().ee[0x1A5], 0x1234);
  EXPECT_EQ(sim_pause_passes(), 0u);
}

}  // namespace
