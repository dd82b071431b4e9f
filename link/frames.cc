// READDATA and WRITEDATA frames: one short frame with an 8-bit additive
// checksum out, the monitor's reply in. Neither operation gives up: each
// failure is counted, and at every 11th one the operation reports what
// failed and waits for the operator's Return before it carries on.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "link/link.h"
#include "platform/messages.h"
#include "platform/pause.h"
#include "platform/term.h"
#include "platform/write_all.h"

namespace {

constexpr uint16_t ACK = 6;
constexpr int16_t FAIL_LIMIT = 10;
constexpr int16_t BACKOFF_COUNT = 100;

FILE* trace_out = nullptr;
bool trace_cut_off = false;  // said once: the trace stops at the first lost line
long backoff_unit = 100;
const link_write_check* write_checks = nullptr;
int write_check_count = 0;
bool confirming = false;
const uint16_t* measured_reads = nullptr;
int measured_read_count = 0;
bool writes_checked_later = false;
bool write_in_flight = false;

// How the link has fared lately. Two flipped bits that cancel in the
// checksum come with many more single flips that the checksum, the missing
// reply or the read-back does show, so exchanges without any failure for
// a long while mean a line on which two equal damaged answers cannot be
// expected; after a failure, a read needs more agreeing answers until the
// line has been quiet for QUIET_EXCHANGES again.
constexpr long QUIET_EXCHANGES = 1024;
long exchanges_since_failure = QUIET_EXCHANGES;

void exchange_done() {
  if (exchanges_since_failure < QUIET_EXCHANGES) ++exchanges_since_failure;
}
void exchange_failed() { exchanges_since_failure = 0; }
bool line_quiet() { return exchanges_since_failure >= QUIET_EXCHANGES; }

// Counts one failure; true when it is the 11th (the count starts again).
bool count_failure(int16_t& failures) {
  exchange_failed();
  ++failures;
  if (failures > FAIL_LIMIT) {
    failures = 0;
    return true;
  }
  return false;
}

// One line of the exchange trace, written out at once so that a trace of
// a program that hangs on a dead link is complete. The line goes out with
// one loop of writes on the file's descriptor: a write that a signal cuts
// short or interrupts while it waits for a slow reader is carried on, where
// the stream would drop the line.
__attribute__((format(printf, 1, 2))) void trace(const char* format, ...) {
  if (!trace_out) return;
  char line[256];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (n < 0) return;
  std::fflush(trace_out);  // whatever else went into the stream first
  if (!write_all(fileno(trace_out), line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1) &&
      !trace_cut_off) {
    trace_cut_off = true;
    platform_error("trace", "cut off here: %s", std::strerror(errno));
  }
}

bool is_measured(uint16_t command) {
  for (int i = 0; i < measured_read_count; ++i)
    if (measured_reads[i] == command) return true;
  return false;
}

uint16_t middle_of(uint16_t a, uint16_t b, uint16_t c) {
  if ((a <= b && b <= c) || (c <= b && b <= a)) return b;
  if ((b <= a && a <= c) || (c <= a && a <= b)) return a;
  return c;
}

int read_once(uint16_t command, uint16_t parameter, uint16_t* value);

// Whether the port went unwatched long enough, in the exchange just
// ended, to hide a clock edge (traced when it did); guard_out_missed
// then tells whether that was while the frame went out.
bool guard_out_missed = false;
bool guard_passed_edge(const uint16_t* frame, const char* kind) {
  link_guard_verdict v = link_guard_end();
  guard_out_missed = v.out_missed;
  if (!v.missed()) return false;
  trace("%s %02x %02x: a clock edge may have passed unseen (the port unwatched %s for as long as a half period "
        "of %lld us could hide; the adapter's is %lld us)\n",
        kind, frame[0], frame[1], v.out_missed ? "while the frame went out" : "while the reply came in",
        (v.out_missed ? v.need_out_ns : v.need_in_ns) * 100 / PORT_UNWATCHED_PERCENT / 1000, v.half_ns / 1000);
  return true;
}

// Writes sent again because their frame may have reached the monitor
// damaged: how many, and the first of them.
int suspect_writes = 0;
uint16_t suspect_command = 0, suspect_parameter = 0, suspect_data = 0;

void note_suspect_write(uint16_t command, uint16_t parameter, uint16_t data) {
  if (suspect_writes++ > 0) return;
  suspect_command = command;
  suspect_parameter = parameter;
  suspect_data = data;
}

// How many equal answers in a row confirm a value. A damaged request that
// passes the checksum asks for another cell, or for a command the monitor
// does not know, which it answers with 0; two such requests often get the
// same answer, so two equal answers in a row confirm a read only while
// the line is quiet, three once it has shown a failure, and then four for
// 0, the answer damaged requests get most often.
int answers_needed(uint16_t value) { return line_quiet() ? 2 : value == 0 ? 4 : 3; }

// The same answer answers_needed() times in a row, or for a measured
// count the middle of three answers.
void read_confirmed(uint16_t command, uint16_t parameter, uint16_t* value) {
  uint16_t a = 0;
  read_once(command, parameter, &a);
  if (is_measured(command)) {
    uint16_t b = 0, c = 0;
    read_once(command, parameter, &b);
    read_once(command, parameter, &c);
    *value = middle_of(a, b, c);
    return;
  }
  int in_a_row = 1;
  int16_t disagreements = 0;
  for (;;) {
    uint16_t b = 0;
    read_once(command, parameter, &b);
    if (b == a) {
      if (++in_a_row >= answers_needed(a)) {
        *value = a;
        return;
      }
      continue;
    }
    trace("read  %02x %02x: answers differ: %04x then %04x\n", command & 0xFF, parameter & 0xFF, a, b);
    if (count_failure(disagreements)) {
      term_printf("READDATA: verify cmd:%2x par %4x read %4x then %4x\n", command, parameter, a, b);
      link_fail_prompt();
    }
    a = b;
    in_a_row = 1;
  }
}

}  // namespace

int link_suspect_writes() { return suspect_writes; }

void link_suspect_writes_clear() { suspect_writes = 0; }

void link_suspect_write_notice(char* what, std::size_t what_size, char* check, std::size_t check_size) {
  std::snprintf(what, what_size,
                "%d write%s (the first cmd:%02x par %02x data %04x) went out while a clock edge may have passed "
                "unseen, and %s sent again;",
                suspect_writes, suspect_writes == 1 ? "" : "s", suspect_command & 0xFF, suspect_parameter & 0xFF,
                suspect_data, suspect_writes == 1 ? "was" : "were");
  std::snprintf(check, check_size,
                "the monitor may have taken another cell or register: save the EEPROM and compare it, "
                "or store again with --verify");
}

const link_write_check* link_write_check_for(uint16_t command) {
  for (int i = 0; i < write_check_count; ++i)
    if (write_checks[i].write_command == command) return &write_checks[i];
  return nullptr;
}

const link_write_check* link_write_checks(int* count) {
  *count = write_check_count;
  return write_checks;
}

void link_confirm_reads(const uint16_t* measured, int count) {
  // A new run of confirmed reads starts with no failure seen.
  exchanges_since_failure = QUIET_EXCHANGES;
  confirming = measured != nullptr;
  measured_reads = measured;
  measured_read_count = measured ? count : 0;
}

bool link_confirming() { return confirming; }

void link_trace(FILE* out) { trace_out = out; }

bool link_trace_lost() { return trace_cut_off; }

void link_verify_writes(const link_write_check* checks, int count) {
  write_checks = checks;
  write_check_count = checks ? count : 0;
}

bool link_verifying() { return write_check_count > 0; }

void link_set_backoff_unit(long passes) { backoff_unit = passes; }
long link_backoff_unit() { return backoff_unit; }

int16_t link_backoff(int16_t count) {
  pause_passes(static_cast<long>(count) * backoff_unit);
  return count;
}

void link_fail_prompt() {
  trace("11 failures: operator asked to acknowledge\n");
  term_putc(7);
  term_puts("OK ? enter CRLF");
  for (;;) {
    int c = term_line_char();
    if (c == '\n') return;
    // Nobody is left to acknowledge the link: end the program, terminal
    // restored, instead of retrying without an operator, and say by the
    // exit status that the operation did not finish.
    if (c == TERM_EOF) term_end(STATUS_LINK_FAILED);
  }
}

namespace {

// One READDATA exchange, retried until a reply is accepted.
int read_once(uint16_t command, uint16_t parameter, uint16_t* value) {
  int16_t failures = 0;
  const uint16_t frame[3] = {
      static_cast<uint16_t>(command & 0xFF), static_cast<uint16_t>(parameter & 0xFF),
      static_cast<uint16_t>((command + parameter) & 0xFF)};
  for (;;) {
    term_flush_due();
    // The frame before this one is complete: a signal that came in during
    // it takes effect here, between two frames.
    term_poll_signals();
    uint16_t reply[4] = {0, 1, 2, 3};
    link_guard_begin();
    for (int i = 0; i < 3; ++i) {
      while (link_put_byte(frame[i]) != 0) {
        trace("read  %02x %02x: byte %d not taken (time-out)\n", frame[0], frame[1], i);
        if (count_failure(failures)) {
          term_printf("\nrdt: time out %1d\n", i);
          link_fail_prompt();
          break;  // on with the next byte
        }
        link_backoff(BACKOFF_COUNT);
      }
    }
    int16_t result = link_get_bytes(reply, 4);
    // A reply through an exchange that may have missed a clock edge may
    // answer another request: it counts as a reply that did not come.
    const bool missed = result == 6 && guard_passed_edge(frame, "read ");
    bool complete = result == 6 && !missed;
    // The check uses the constant 6. The acknowledgement byte itself is
    // examined only when reads are confirmed: a reply whose first byte is
    // not ACK has been damaged on the way, whatever its checksum says.
    bool summed = complete && ((ACK + reply[1] + reply[2] - reply[3]) & 0xFF) == 0;
    bool sound = summed && (!confirming || reply[0] == ACK);
    if (!sound) {
      if (!missed)
        trace("read  %02x %02x: reply %s: %02x %02x %02x %02x\n", frame[0], frame[1],
              !complete ? "time-out" : summed ? "not ACK" : "checksum wrong", reply[0], reply[1], reply[2],
              reply[3]);
      // A reply with a wrong checksum counts like a missing one, so a
      // line that keeps corrupting replies reaches the operator too.
      if (count_failure(failures)) {
        term_printf("READDATA: cmd:%2x par %4x ", command, parameter);
        term_printf("\nreaddata: ack error%4x", static_cast<uint16_t>(result));
        term_printf("rdbf %4x %4x %4x %4x\n", reply[0], reply[1], reply[2], reply[3]);
        link_fail_prompt();
      }
      // A missing reply is followed by the back-off pause; a corrupted or
      // suspect one is asked for again at once, as the monitor plainly did
      // answer.
      if (result != 6) link_backoff(BACKOFF_COUNT);
      continue;
    }
    exchange_done();
    *value = static_cast<uint16_t>(reply[1] * 256 + reply[2]);
    trace("read  %02x %02x -> %02x %02x %02x %02x = %04x\n", frame[0], frame[1], reply[0],
                   reply[1], reply[2], reply[3], *value);
    return 0;
  }
}

}  // namespace

int readdata(uint16_t command, uint16_t parameter, uint16_t* value) {
  if (!confirming) return read_once(command, parameter, value);
  read_confirmed(command, parameter, value);
  eeprom_shadow_answer(command, parameter, value);
  return 0;
}

bool readdata_expecting(uint16_t command, uint16_t parameter, uint16_t expected, uint16_t mask,
                        uint16_t* value) {
  // One answer that fits is enough on a quiet line; once the line has
  // shown a failure, a damaged request may get another cell's value that
  // happens to fit, so a second answer must fit too, and a third for 0,
  // the answer damaged requests get most often.
  for (int fitting = 0;;) {
    read_once(command, parameter, value);
    if (((*value ^ expected) & mask) != 0) break;
    int needed = confirming ? answers_needed(expected & mask) - 1 : 1;
    if (++fitting >= needed) return true;
  }
  if (!confirming) return false;
  // What the cell holds, not what the copy of the EEPROM says it should.
  read_confirmed(command, parameter, value);
  return ((*value ^ expected) & mask) == 0;
}

void link_check_writes_later(bool on) { writes_checked_later = on; }

bool link_write_in_flight() { return write_in_flight; }

int writedata(uint16_t command, uint16_t parameter, uint16_t data) {
  int16_t failures = 0;
  int16_t mismatches = 0;
  uint16_t frame[5];
  int length;
  if (static_cast<int16_t>(command) < 128) {
    frame[0] = command & 0xFF;
    frame[1] = parameter & 0xFF;
    frame[2] = data >> 8;
    frame[3] = data & 0xFF;
    frame[4] = (frame[0] + frame[1] + frame[2] + frame[3]) & 0xFF;
    length = 5;
  } else {
    // Actions go out as the command alone and its checksum.
    frame[0] = command & 0xFF;
    frame[1] = frame[0];
    length = 2;
  }
  const uint16_t check = frame[length - 1];
  const link_write_check* verify = length == 5 ? link_write_check_for(command) : nullptr;
  const bool eeprom_write = verify && verify->first_address != LINK_NO_EEPROM;
  // The copy of the EEPROM is taken before the run's first write of any
  // kind: a damaged frame of any command may land in the EEPROM.
  eeprom_shadow_before_write();
  write_in_flight = false;
  for (;;) {
    term_flush_due();
    term_poll_signals();
    link_guard_begin();
    for (int i = 0; i < length; ++i) {
      while (link_put_byte(frame[i]) != 0) {
        trace("write %02x %02x %04x: byte %d not taken (time-out)\n", frame[0],
                       length == 5 ? frame[1] : 0, length == 5 ? data : 0, i);
        if (count_failure(failures)) {
          term_printf("wdt: time out %1d\n", i);
          link_fail_prompt();
          break;
        }
      }
    }
    // The whole frame is out: the monitor may have taken it, reply or not.
    write_in_flight = true;
    uint16_t reply[1] = {0};
    int16_t result = link_get_bytes(reply, 1);
    // A frame that went out while a clock edge may have passed unseen may
    // have reached the monitor as another write: it is sent again, and
    // the operator is told once the store is over. An edge missed only
    // while the reply came in leaves the write as the monitor took it
    // (sending it again would carry out an action twice); with confirmed
    // reads a reply other than ACK is a failed reply.
    if (result == 6 && guard_passed_edge(frame, "write") && guard_out_missed) {
      note_suspect_write(command, parameter, data);
      result = -1;
    } else if (result != 6) {
      trace("write %02x %02x %04x: no reply (time-out)\n", frame[0], length == 5 ? frame[1] : 0,
                     length == 5 ? data : 0);
    } else if (confirming && reply[0] != ACK) {
      trace("write %02x %02x %04x: reply not ACK: %02x\n", frame[0], length == 5 ? frame[1] : 0,
            length == 5 ? data : 0, reply[0]);
      result = -1;
    }
    if (result != 6) {
      if (count_failure(failures)) {
        term_printf("WRITEDATA: cmd:%2x par1 %4x data %4x ecc %4x\n", command, parameter, data, check);
        term_printf("WRITEDATA: not ACK %2x\n", static_cast<uint16_t>(result));
        link_fail_prompt();
      }
      continue;
    }
    if (length == 5) {
      trace("write %02x %02x %04x -> %02x\n", frame[0], frame[1], data, reply[0]);
    } else {
      trace("action %02x -> %02x\n", frame[0], reply[0]);
    }
    exchange_done();
    if (!eeprom_write) eeprom_shadow_other_write();
    if (eeprom_write && writes_checked_later) {
      eeprom_shadow_note(*verify, frame[1], data);
      write_in_flight = false;
      return 0;
    }
    if (!verify) {
      write_in_flight = false;
      return 0;
    }
    // The cell is read back with the parameter byte the write carried; a
    // cell that does not hold the data is written again, and at every 11th
    // such attempt the operator is told what was written and what was read.
    uint16_t back = 0;
    if (readdata_expecting(verify->read_command, frame[1], data, verify->mask, &back)) {
      eeprom_shadow_note(*verify, frame[1], data);
      write_in_flight = false;
      return 0;
    }
    trace("write %02x %02x %04x: read back %04x\n", frame[0], frame[1], data, back);
    if (count_failure(mismatches)) {
      term_printf("WRITEDATA: verify cmd:%2x par1 %4x data %4x read %4x\n", command, parameter, data, back);
      link_fail_prompt();
    }
  }
}
