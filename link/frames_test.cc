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
    link_verify_all(nullptr, 0, nullptr, 0);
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
      ::testing::ExitedWithCode(STATUS_LINK_FAILED), "");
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
void on_usr1(int) {}

void trace_to_a_slow_pipe(int write_end) {
  term_linux_start();
  // Caught as the terminal layer catches its signals, without restarting
  // interrupted calls (the ones it acts on would end the program between
  // two frames).
  struct sigaction sa {};
  sa.sa_handler = on_usr1;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, nullptr);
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
    if (!first) kill(pid, SIGUSR1);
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
const link_write_check word_checks[] = {{0x11, 0x51, 0xFFFF, 0x000}, {0x12, 0x52, 0xFFFF, 0x100}};
// p4nadj's: the low byte of the answer.
const link_write_check byte_checks[] = {{0x12, 0x52, 0x00FF, 0x100}};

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

// The counts the monitor measures, read three times when confirming.
const uint16_t counts[] = {0x59, 0x5A};

// Frames sent, in READDATA units of 3 bytes, when only reads went out.
std::size_t reads_sent(const bytes& wire) { return wire.size() / 3; }

TEST_F(frames, confirmed_reads_ask_again_until_two_answers_agree) {
  link_confirm_reads(counts, 2);
  sim_mon().ee[0x10] = 0x0777;
  struct {
    const char* name;
    std::vector<uint16_t> stray;  // answers given instead of the monitor's own
    uint16_t cmd;
    uint16_t value;
    std::size_t reads;
  } cases[] = {
      {"two agreeing answers", {}, 0x51, 0x0777, 2},
      {"a stray answer outvoted", {0x0888}, 0x51, 0x0777, 3},
      {"a stray second answer", {0x0777, 0x0888}, 0x51, 0x0777, 4},
      // A count: the middle of three answers, whichever stands out.
      {"a count's middle answer", {3170, 0xB176, 3172}, 0x59, 3172, 3},
      {"a count with a stray low answer", {3, 3175, 3171}, 0x59, 3171, 3},
  };
  for (const auto& c : cases) {
    sim_mon().to_monitor.clear();
    for (uint16_t w : c.stray) sim_answer_next(w);
    uint16_t value = 0;
    readdata(c.cmd, 0x10, &value);
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(reads_sent(wire()), c.reads) << c.name;
  }
}

TEST_F(frames, answers_that_keep_disagreeing_reach_the_operator) {
  operator_script op;
  op.type("\n");
  link_confirm_reads(counts, 2);
  sim_mon().ee[0x10] = 0x0777;
  // Twelve answers, each unlike the one before: eleven disagreements.
  for (uint16_t i = 0; i < 12; ++i) sim_answer_next(static_cast<uint16_t>(0x100 + i));
  uint16_t value = 0;
  readdata(0x51, 0x10, &value);
  EXPECT_EQ(op.take(), "READDATA: verify cmd:51 par   10 read  10a then  10b\n\aOK ? enter CRLF");
  EXPECT_EQ(value, 0x0777);
}

TEST_F(frames, a_read_that_matches_what_is_expected_is_sent_once) {
  link_confirm_reads(counts, 2);
  sim_mon().ee[0x10] = 0x0777;
  uint16_t value = 0;
  EXPECT_TRUE(readdata_expecting(0x51, 0x10, 0x0777, 0xFFFF, &value));
  EXPECT_EQ(reads_sent(wire()), 1u);
  // A differing answer is confirmed before it counts.
  sim_mon().to_monitor.clear();
  sim_answer_next(0x0555);
  EXPECT_TRUE(readdata_expecting(0x51, 0x10, 0x0777, 0xFFFF, &value));
  EXPECT_EQ(reads_sent(wire()), 3u);
  sim_mon().to_monitor.clear();
  EXPECT_FALSE(readdata_expecting(0x51, 0x10, 0x0666, 0xFFFF, &value));
  EXPECT_EQ(value, 0x0777);
  EXPECT_EQ(reads_sent(wire()), 3u);
}

// The whole EEPROM kept and mended, with kq5adj's pages.
struct shadow : frames {
  void SetUp() override {
    frames::SetUp();
    for (int a = 0; a < 512; ++a) sim_mon().ee[a] = static_cast<uint16_t>(a * 3);
    link_verify_all(word_checks, 2, counts, 2);
  }
};

TEST_F(shadow, is_read_once_before_the_first_write_and_kept_by_the_writes) {
  EXPECT_EQ(eeprom_shadow_cells(), 512);
  writedata(0x11, 0x10, 0x1234);
  // 512 cells, each read twice, then the write and its read-back.
  EXPECT_EQ(sim_mon().frames.size(), 2u * 512u + 2u);
  sim_mon().frames.clear();
  writedata(0x12, 0xA5, 0xBEEF);
  eeprom_settle();
  // Nothing to mend: the write, its read-back, one read of every cell.
  EXPECT_EQ(sim_mon().frames.size(), 2u + 512u);
  EXPECT_EQ(sim_mon().ee[0x1A5], 0xBEEF);
}

TEST_F(shadow, settle_mends_every_cell_that_changed_behind_the_programs_back) {
  writedata(0x11, 0x10, 0x1234);
  // A write that went astray: two other cells spoilt, one on each page.
  sim_mon().ee[0x20] = 0xDEAD;
  sim_mon().ee[0x1FF] = 0xBEEF;
  eeprom_settle();
  EXPECT_EQ(sim_mon().ee[0x10], 0x1234);
  EXPECT_EQ(sim_mon().ee[0x20], 0x20 * 3);
  EXPECT_EQ(sim_mon().ee[0x1FF], 0x1FF * 3);
}

TEST_F(shadow, cells_the_monitor_writes_itself) {
  struct {
    const char* name;
    bool expected;  // the program said what the monitor would write
    bool taken;     // or took the cells as they read afterwards
    bool forgotten;  // or let the copy be read again (front-panel keys)
    uint16_t after;
  } cases[] = {
      {"expected", true, false, false, 0x0C5F},
      {"taken as they read", false, true, false, 0x0C5F},
      {"copy read again", false, false, true, 0x0C5F},
      {"none: mended back", false, false, false, 0x01 * 3},
  };
  for (const auto& c : cases) {
    sim_mon().ee[0x01] = 0x01 * 3;
    eeprom_shadow_keep(true);
    eeprom_settle();  // the copy as it is before the command
    if (c.expected) eeprom_expect(0x01, 0x0C5F);
    writedata(0x01, 0, 0x0C5F);  // the monitor keeps an INTP count in word 1
    if (c.taken) eeprom_take_as_is(0x00, 0x0F);
    if (c.forgotten) eeprom_shadow_forget();
    eeprom_settle();
    EXPECT_EQ(sim_mon().ee[0x01], c.after) << c.name;
  }
}

}  // namespace
