// The simulated KQ5 chassis: 38 DAC registers (0x00-0x25), an EEPROM of
// 512 words, the interpolation-point commands, the preset store, the
// H.OSC free-run search and the status reads.
//
// EEPROM records the model itself writes:
// - INTP record of point p (words 0x10p..0x10p+0x0F): 0x01 fH count,
//   0x02 H.OSC, 0x03 H.OUT +B (high byte) and H.DRIVE +B (low byte), from
//   commands 0x01 to 0x04.
// - Factory preset record of preset point q (9 to 21): the 8 words at
//   0x98 + 8 x (q - 9), stored by CMD_PRESET_STORE from the registers:
//   +0 H.POSI (0x18, 0x19), +1 V.SIZE (0x1D, 0x1E), +2 H.SIZE (0x22) and
//   V.POSI (0x14), +3 H.MOIRE (0x24) and V.MOIRE (0x25), +4 V.PCC (0x20)
//   and TRAPEZOID (0x1A), +5 PARALLELOGRAM (0x1B) in the high byte (low
//   byte kept), +6 H.DAF POSI (0x16) and H.DAF GAIN (0x17), +7 V.DAF POSI
//   (0x0C) and V.DAF GAIN (0x0D); high byte first in each word.
// - User preset n (1 to 8): the 9 words at 0x100 + 9 x (n - 1), 0xFFFF
//   when free: +0 fH count, +1 fV count, +2 sync bits, +3 H.POSI,
//   +4 V.SIZE, +5 H.SIZE and V.POSI, +6 H.MOIRE and V.MOIRE, +7 V.PCC and
//   TRAPEZOID, +8 PARALLELOGRAM. CMD_PRESET_STORE on a timing that is no
//   factory preset keeps it as a user preset (the first free one, or the
//   one it already is; the first when all are taken).
#include <cmath>
#include <cstdio>

#include "link/commands_kq5.h"
#include "sim/sim_internal.h"

namespace {

constexpr int REGISTERS = 0x26;
constexpr int WORDS = 512;
constexpr int USER_BASE = 0x100;
constexpr int USER_PRESETS = 8;
constexpr int USER_WORDS = 9;

// The free-running H.OSC spans 25 to 100 kHz over the register pair's
// range, rising with the value.
constexpr double HOSC_LOW_KHZ = 25.0;
constexpr double HOSC_SPAN_KHZ = 75.0;

sim_monitor& m() { return sim_mon(); }

uint16_t reg(int r) { return m().dac[r] & 0xFF; }
uint16_t pair(int high, int low) { return static_cast<uint16_t>(reg(high) << 8 | reg(low)); }
uint16_t bytes(int high, int low) { return pair(high, low); }

uint16_t count_of(double per, double freq) {
  if (freq <= 0.0) return 0;
  double c = std::round(per / freq);
  return c >= 65535.0 ? 65535 : static_cast<uint16_t>(c);
}

uint16_t fh_count() { return count_of(100000.0, m().signal.fh_khz); }
uint16_t fv_count() { return count_of(1000000.0, m().signal.fv_hz); }

double hosc_khz() { return HOSC_LOW_KHZ + HOSC_SPAN_KHZ * pair(0x11, 0x10) / 65535.0; }

uint16_t sync_bits() {
  const sim_signal& s = m().signal;
  uint16_t bits = 0;
  if (s.h_positive) bits |= 1;
  if (s.v_positive) bits |= 2;
  bool vga_h = std::fabs(s.fh_khz - 31.469) <= 0.31;
  bool vga_v = std::fabs(s.fv_hz - 59.94) <= 0.6 || std::fabs(s.fv_hz - 70.087) <= 0.7;
  if (vga_h && vga_v) bits |= 4;
  return bits;
}

int user_preset_point() {
  uint16_t fh = fh_count();
  uint16_t fv = fv_count();
  if (fh == 0 || fv == 0) return 0;
  for (int n = 0; n < USER_PRESETS; ++n) {
    const uint16_t* rec = &m().ee[USER_BASE + USER_WORDS * n];
    if (rec[0] == 0xFFFF) continue;
    if (counts_close(fh, rec[0]) && counts_close(fv, rec[1]) && rec[2] == (sync_bits() & 3)) return n + 1;
  }
  return 0;
}

// 0 not registered, 1-8 user presets, 9-21 factory presets.
uint16_t preset_point() {
  int i = preset_match(sim_kq5_presets, sim_kq5_preset_count, m().signal);
  if (i >= 0) return static_cast<uint16_t>(sim_kq5_presets[i].point);
  return static_cast<uint16_t>(user_preset_point());
}

uint16_t power_state() {
  const sim_signal& s = m().signal;
  bool h = s.fh_khz > 0.0;
  bool v = s.fv_hz > 0.0;
  if (h && v) return 0;
  if (v) return 1;  // stand-by: no horizontal sync
  if (h) return 2;  // suspend: no vertical sync
  return 3;
}

uint16_t error_bits() {
  const sim_signal& s = m().signal;
  uint16_t e = 0;
  if (s.fh_khz > 0.0 && s.fh_khz < 30.0) e |= 0x01;
  if (s.fh_khz > 96.0) e |= 0x02;
  if (s.fv_hz > 0.0 && s.fv_hz < 50.0) e |= 0x04;
  if (s.fv_hz > 160.0) e |= 0x08;
  if (hosc_khz() > 96.0) e |= 0x10;
  if (m().faults.ee_rw_error) e |= 0x20;
  if (m().faults.ee_check_error) e |= 0x40;
  return e;
}

void store_factory_preset(int point) {
  uint16_t* rec = &m().ee[0x98 + 8 * (point - 9)];
  rec[0] = pair(0x18, 0x19);
  rec[1] = pair(0x1D, 0x1E);
  rec[2] = bytes(0x22, 0x14);
  rec[3] = bytes(0x24, 0x25);
  rec[4] = bytes(0x20, 0x1A);
  rec[5] = static_cast<uint16_t>(reg(0x1B) << 8 | (rec[5] & 0xFF));
  rec[6] = bytes(0x16, 0x17);
  rec[7] = bytes(0x0C, 0x0D);
}

void store_user_preset() {
  int n = user_preset_point() - 1;
  if (n < 0) {
    for (n = 0; n < USER_PRESETS; ++n) {
      if (m().ee[USER_BASE + USER_WORDS * n] == 0xFFFF) break;
    }
    if (n == USER_PRESETS) n = 0;
  }
  uint16_t* rec = &m().ee[USER_BASE + USER_WORDS * n];
  rec[0] = fh_count();
  rec[1] = fv_count();
  rec[2] = sync_bits() & 3;
  rec[3] = pair(0x18, 0x19);
  rec[4] = pair(0x1D, 0x1E);
  rec[5] = bytes(0x22, 0x14);
  rec[6] = bytes(0x24, 0x25);
  rec[7] = bytes(0x20, 0x1A);
  rec[8] = static_cast<uint16_t>(reg(0x1B) << 8);
}

// The monitor's own free-run search: the H.OSC value whose free-running
// frequency is the input fH. Without a horizontal input it finds nothing
// and leaves the registers alone.
void hosc_freerun() {
  double fh = m().signal.fh_khz;
  if (fh <= 0.0) return;
  double v = std::round((fh - HOSC_LOW_KHZ) * 65535.0 / HOSC_SPAN_KHZ);
  if (v < 0.0) v = 0.0;
  if (v > 65535.0) v = 65535.0;
  uint16_t h = static_cast<uint16_t>(v);
  m().dac[0x11] = h >> 8;
  m().dac[0x10] = h & 0xFF;
}

}  // namespace

void kq5_fresh() {
  sim_monitor& s = m();
  for (int r = 0; r < 64; ++r) s.dac[r] = 0;
  for (int r = 0; r < REGISTERS; ++r) s.dac[r] = 0x80;
  s.dac[0x05] = 0xC0;  // contrast
  s.dac[0x06] = 0x70;  // brightness
  s.dac[0x23] = 0x90;  // EHT
  for (int w = 0; w < 768; ++w) s.ee[w] = 0;
  // Plain settings words hold mid-range bytes, varied a little so that a
  // copied image shows where each word went.
  for (int w = 0; w < WORDS; ++w) s.ee[w] = static_cast<uint16_t>(0x8000 | (0x80 + (w * 7) % 32 - 16));
  // INTP records at 31.5, 48.4, 60.0 and 80.0 kHz.
  const double fh[4] = {31.469, 48.363, 60.023, 80.0};
  const double fv[4] = {59.94, 60.004, 75.029, 75.0};
  for (int p = 0; p < 4; ++p) {
    uint16_t* rec = &s.ee[0x10 * p];
    rec[1] = count_of(100000.0, fh[p]);
    double h = std::round((fh[p] - HOSC_LOW_KHZ) * 65535.0 / HOSC_SPAN_KHZ);
    rec[2] = static_cast<uint16_t>(h);
    rec[3] = static_cast<uint16_t>((0x70 + 0x10 * p) << 8 | (0x60 + 0x08 * p));
    rec[8] = count_of(1000000.0, fv[p]);
    rec[9] = 0x0080;
  }
  // Factory preset records from the mid-range registers.
  for (int q = 9; q <= 21; ++q) store_factory_preset(q);
  for (int w = USER_BASE; w < USER_BASE + USER_PRESETS * USER_WORDS; ++w) s.ee[w] = 0xFFFF;
  // H.OSC free-running at the first interpolation point.
  s.dac[0x11] = s.ee[0x02] >> 8;
  s.dac[0x10] = s.ee[0x02] & 0xFF;
  s.mode_word = 0x0000;  // 9300K, separate sync, 0.7 Vpp
  s.version = 0x17;
}

uint16_t kq5_read(uint8_t cmd, uint8_t param) {
  switch (cmd) {
    case CMD_DAC_READ:
      return param < REGISTERS ? reg(param) : 0;
    case CMD_EE_READ0:
      return m().ee[param];
    case CMD_EE_READ1:
      return m().ee[0x100 + param];
    case CMD_MODE:
      return m().mode_word;
    case CMD_ID_POWER:
      if (param == 1) return power_state();
      return static_cast<uint16_t>(error_bits() << 8 | (m().version & 0xFF));
    case CMD_PRESET_POINT:
      return preset_point();
    case CMD_FH_COUNT:
      return jittered(fh_count(), 65535);
    case CMD_FV_COUNT:
      return jittered(fv_count(), 65535);
    case CMD_HOSC_COUNT:
      return count_of(100000.0, hosc_khz());
    case CMD_SYNC_STATUS:
      return sync_bits();
    default:
      return 0;  // an unknown read is answered with 0
  }
}

bool kq5_write(uint8_t cmd, uint8_t param, uint16_t data) {
  sim_monitor& s = m();
  uint16_t* intp = param < 4 ? &s.ee[0x10 * param] : nullptr;
  switch (cmd) {
    case CMD_INTP_FH:
      if (!intp) return false;
      intp[1] = data;
      return true;
    case CMD_INTP_HOSC:
      if (!intp) return false;
      intp[2] = data;
      return true;
    case CMD_INTP_HOUT:
      if (!intp) return false;
      intp[3] = static_cast<uint16_t>((data & 0xFF) << 8 | (intp[3] & 0xFF));
      return true;
    case CMD_INTP_HDRIVE:
      if (!intp) return false;
      intp[3] = static_cast<uint16_t>((intp[3] & 0xFF00) | (data & 0xFF));
      return true;
    case CMD_DAC_WRITE:
      if (param >= REGISTERS) return false;
      s.dac[param] = data & 0xFF;
      return true;
    case CMD_EE_WRITE0:
      s.ee[param] = data;
      return true;
    case CMD_EE_WRITE1:
      s.ee[0x100 + param] = data;
      return true;
    case CMD_PRESET_STORE: {
      uint16_t point = preset_point();
      if (point >= 9) {
        store_factory_preset(point);
      } else if (m().signal.fh_khz > 0.0 && m().signal.fv_hz > 0.0) {
        store_user_preset();
      } else {
        return false;
      }
      return true;
    }
    case CMD_HOSC_FREERUN:
      hosc_freerun();
      return true;
    default:
      return false;
  }
}

void kq5_now(FILE* f) {
  std::fprintf(f, "now counts fH %04x fV %04x H.OSC %04x (as answered, before jitter)\n", fh_count(), fv_count(),
               count_of(100000.0, hosc_khz()));
  uint16_t p = preset_point();
  if (p >= 9) {
    std::fprintf(f, "now preset-point %u (factory preset)\n", p);
  } else if (p >= 1) {
    std::fprintf(f, "now preset-point %u (user preset)\n", p);
  } else {
    std::fprintf(f, "now preset-point 0 (not registered)\n");
  }
  std::fprintf(f, "now id %04x power %u\n", static_cast<unsigned>(error_bits() << 8 | (m().version & 0xFF)),
               power_state());
}
