// The simulated monitor's side of the frames: it collects the bytes the
// adapter clocks in, works out where a frame ends from its command byte,
// and answers only frames whose checksum is right. Anything else is
// dropped without a word, as the monitor's microcontroller does; a partial
// frame that has lain still for longer than monitor_frame_gap_ns is
// forgotten, so the monitor is back in step with the PC by the time the
// link retries.
#include <deque>
#include <vector>

#include "sim/sim_internal.h"

namespace {

constexpr uint64_t FRAME_GAP_NS = 2000000;  // 2 ms, and two byte times
constexpr uint64_t REPLY_NS = 20000;        // the monitor's time to answer
constexpr std::size_t LOG_LIMIT = 1000000;

uint8_t frame[8];
int frame_len = 0;
uint64_t last_byte_ns = 0;
long answered = 0;
std::deque<std::vector<uint8_t>> scripted;

// Frame length by command class: writes 0x00-0x3F carry a parameter and a
// data word, reads 0x40-0xEF a parameter, actions 0xF0-0xFF nothing.
int frame_length(uint8_t cmd) {
  if (cmd < 0x40) return 5;
  if (cmd < 0xF0) return 3;
  return 2;
}

void reply(const uint8_t* bytes, int n) {
  if (!scripted.empty()) {
    std::vector<uint8_t> r = scripted.front();
    scripted.pop_front();
    adapter_queue(r.data(), static_cast<int>(r.size()), REPLY_NS);
    return;
  }
  adapter_queue(bytes, n, REPLY_NS);
}

void frame_complete() {
  sim_monitor& m = sim_mon();
  control_check();
  int n = frame_length(frame[0]);
  unsigned sum = 0;
  for (int i = 0; i < n - 1; ++i) sum += frame[i];
  if ((sum & 0xFF) != frame[n - 1]) {
    ++m.frames_ignored;
    return;
  }
  if (m.faults.silent_frames > 0) {
    --m.faults.silent_frames;
    ++m.frames_ignored;
    return;
  }
  if (m.faults.answer_limit >= 0 && answered >= m.faults.answer_limit) {
    ++m.frames_ignored;
    return;
  }
  ++answered;
  sim_frame f{frame[0], 0, 0, false, 0, last_byte_ns};
  bool changed = false;
  if (n == 3) {
    f.param = frame[1];
    f.read = true;
    f.value = m.family == SIM_P4N ? p4n_read(frame[0], frame[1]) : kq5_read(frame[0], frame[1]);
    uint8_t hi = static_cast<uint8_t>(f.value >> 8);
    uint8_t lo = static_cast<uint8_t>(f.value & 0xFF);
    uint8_t check = static_cast<uint8_t>(6 + hi + lo);
    if (m.faults.bad_checksum) check = static_cast<uint8_t>(check + 1);
    const uint8_t r[4] = {6, hi, lo, check};
    reply(r, 4);
  } else {
    if (n == 5) {
      f.param = frame[1];
      f.data = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
    }
    changed = m.family == SIM_P4N ? p4n_write(frame[0], f.param, f.data) : kq5_write(frame[0], f.param, f.data);
    const uint8_t r[1] = {6};
    reply(r, 1);
  }
  if (m.frames.size() >= LOG_LIMIT) m.frames.clear();
  m.frames.push_back(f);
  if (changed) state_changed();
}

}  // namespace

void monitor_reset() {
  frame_len = 0;
  last_byte_ns = 0;
  answered = 0;
  scripted.clear();
}

void monitor_byte_in(uint8_t byte, uint64_t now_ns) {
  sim_monitor& m = sim_mon();
  monitor_trim_logs();
  m.to_monitor.push_back(byte);
  if (frame_len > 0 && now_ns - last_byte_ns > monitor_frame_gap_ns()) frame_len = 0;
  last_byte_ns = now_ns;
  frame[frame_len++] = byte;
  if (frame_len == frame_length(frame[0])) {
    frame_complete();
    frame_len = 0;
  }
}

void monitor_trim_logs() {
  sim_monitor& m = sim_mon();
  if (m.to_monitor.size() >= LOG_LIMIT) m.to_monitor.clear();
  if (m.to_pc.size() >= LOG_LIMIT) m.to_pc.clear();
  if (m.rts_bits.size() >= LOG_LIMIT) m.rts_bits.clear();
}

long monitor_answered() { return answered; }

uint64_t monitor_frame_gap_ns() { return FRAME_GAP_NS + 32 * adapter_half_ns(); }

void sim_next_reply(const std::vector<uint8_t>& bytes) { scripted.push_back(bytes); }
