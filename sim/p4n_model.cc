// The simulated P4N series monitor: 26 DAC registers (0-25), an EEPROM of
// 768 bytes in three pages, the front-panel key command, the preset store
// and the status reads.
//
// EEPROM records the model itself writes:
// - Factory preset block of preset p (0 to 7): the 8 bytes at
//   0x7E + 8 x p, stored by CMD_PRESET_STORE: +1 H.POSITION (register 0),
//   +2 V.SIZE (1), +3 H.SIZE (8), +4 V.PCC (4), +5 V.POSITION (5),
//   +6 TRAPEZOID (3), +7 PARALLELOGRAM (2); +0 is kept.
// - User preset n (8 to 20): the 8 bytes at 0x12E + 8 x (n - 8), 0xFF in
//   the first byte when free: +0/+1 fH count, +2/+3 fV count (15 bits,
//   high byte first), +4 sync bits, +5 H.POSITION, +6 H.SIZE, +7 V.SIZE.
//   CMD_PRESET_STORE on a timing that is no factory preset keeps it as a
//   user preset (the one it already is, the first free one, or the first).
//
// The period counts carry 15 bits; bit 15 reports that the sync of that
// direction is positive (the program masks it off).
//
// Front-panel keys (CMD_KEY_PUSH: 0 [1], 1 [Down], 2 [Up], 3 [2]) work the
// on-screen menu:
// - menu closed: [Up] and [Down] step the contrast (register 21) by one,
//   the monitor's direct-access control; [2] opens the menu on its first
//   item; [1] does nothing;
// - an item shown: [Up] and [Down] go to the item before or after it
//   (round the end); [2] starts changing its value; [1] closes the menu;
// - changing a value: [Up] and [Down] step it by one within 0 to 255
//   (the colour among 9300K, 6550K and USER, bits 8 and 9 of the mode
//   word); [2] or [1] go back to choosing an item.
// The changes act at once and are not stored in the EEPROM.
#include <cmath>
#include <cstdio>

#include "link/commands_p4n.h"
#include "sim/sim_internal.h"

namespace {

constexpr int REGISTERS = 26;
constexpr int BYTES = 768;
constexpr int FACTORY_BASE = 0x7E;
constexpr int USER_BASE = 0x12E;
constexpr int USER_PRESETS = 13;

constexpr uint16_t COUNT_MAX = 0x7FFF;

sim_monitor& m() { return sim_mon(); }

uint16_t count15(double per, double freq) {
  if (freq <= 0.0) return 0;
  double c = std::round(per / freq);
  return c >= COUNT_MAX ? COUNT_MAX : static_cast<uint16_t>(c);
}

uint16_t fh_count() { return count15(256000.0, m().signal.fh_khz); }
uint16_t fv_count() { return count15(1000000.0, m().signal.fv_hz); }

uint16_t sync_bits() {
  return static_cast<uint16_t>((m().signal.h_positive ? 1 : 0) | (m().signal.v_positive ? 2 : 0));
}

uint16_t ee_word(int a) { return static_cast<uint16_t>((m().ee[a] & 0xFF) << 8 | (m().ee[a + 1] & 0xFF)); }

void ee_put_word(int a, uint16_t v) {
  m().ee[a] = v >> 8;
  m().ee[a + 1] = v & 0xFF;
}

int user_preset() {
  uint16_t fh = fh_count();
  uint16_t fv = fv_count();
  if (fh == 0 || fv == 0) return -1;
  for (int n = 0; n < USER_PRESETS; ++n) {
    int a = USER_BASE + 8 * n;
    if (m().ee[a] == 0xFF) continue;
    if (counts_close(fh, ee_word(a)) && counts_close(fv, ee_word(a + 2)) && m().ee[a + 4] == sync_bits()) return n;
  }
  return -1;
}

// 0-7 factory presets, 8-20 user presets, 255 not registered.
uint16_t preset_point() {
  int i = preset_match(sim_p4n_presets, sim_p4n_preset_count, m().signal);
  if (i >= 0) return static_cast<uint16_t>(sim_p4n_presets[i].point);
  int n = user_preset();
  return n >= 0 ? static_cast<uint16_t>(8 + n) : 255;
}

uint16_t power_state() {
  bool h = m().signal.fh_khz > 0.0;
  bool v = m().signal.fv_hz > 0.0;
  if (h && v) return 0;
  if (v) return 1;
  if (h) return 2;
  return 3;
}

uint16_t error_bits() {
  const sim_signal& s = m().signal;
  uint16_t e = 0;
  if (s.fh_khz > 0.0 && s.fh_khz < 30.0) e |= 0x01;
  if (s.fh_khz > 82.0) e |= 0x02;
  if (s.fv_hz > 0.0 && s.fv_hz < 50.0) e |= 0x04;
  if (s.fv_hz > 120.0) e |= 0x08;
  if (m().faults.ee_rw_error) e |= 0x20;
  if (m().faults.ee_check_error) e |= 0x40;
  return e;
}

uint16_t count_word(uint16_t count, bool positive) {
  return static_cast<uint16_t>(count | (positive ? 0x8000 : 0));
}

// The on-screen menu; register -1 is the colour mode.
struct panel_entry {
  const char* name;
  int reg;
};
const panel_entry panel[] = {
    {"CONTRAST", 21}, {"BRIGHTNESS", 11}, {"H.POSITION", 0}, {"H.SIZE", 8},
    {"V.POSITION", 5}, {"V.SIZE", 1},     {"COLOR", -1},
};
constexpr int PANEL_ITEMS = sizeof panel / sizeof panel[0];
const char* const colour_names[] = {"9300K", "6550K", "USER", "ERROR"};

int colour() { return (m().mode_word >> 8) & 3; }

void step_item(int item, int step) {
  sim_monitor& s = m();
  if (panel[item].reg < 0) {
    int c = colour() + step;
    if (c < 0 || c > 2) return;
    s.mode_word = static_cast<uint16_t>((s.mode_word & ~0x0300) | c << 8);
    return;
  }
  uint16_t& r = s.dac[panel[item].reg];
  int v = (r & 0xFF) + step;
  if (v >= 0 && v <= 255) r = static_cast<uint16_t>(v);
}

// One front-panel key; false for a key the monitor does not have.
bool key_push(uint8_t key) {
  sim_monitor& s = m();
  if (key > 3) return false;
  ++s.key_pushes;
  const int step = key == 2 ? 1 : key == 1 ? -1 : 0;
  if (s.panel_item < 0) {
    if (step) step_item(0, step);
    if (key == 3) s.panel_item = 0;
  } else if (s.panel_adjusting) {
    if (step) step_item(s.panel_item, step);
    if (key == 0 || key == 3) s.panel_adjusting = false;
  } else {
    if (step) s.panel_item = (s.panel_item - step + PANEL_ITEMS) % PANEL_ITEMS;
    if (key == 3) s.panel_adjusting = true;
    if (key == 0) s.panel_item = -1;
  }
  return true;
}

void store_factory_preset(int p) {
  uint16_t* b = &m().ee[FACTORY_BASE + 8 * p];
  const sim_monitor& s = m();
  b[1] = s.dac[0];
  b[2] = s.dac[1];
  b[3] = s.dac[8];
  b[4] = s.dac[4];
  b[5] = s.dac[5];
  b[6] = s.dac[3];
  b[7] = s.dac[2];
}

void store_user_preset() {
  int n = user_preset();
  if (n < 0) {
    for (n = 0; n < USER_PRESETS; ++n) {
      if (m().ee[USER_BASE + 8 * n] == 0xFF) break;
    }
    if (n == USER_PRESETS) n = 0;
  }
  int a = USER_BASE + 8 * n;
  ee_put_word(a, fh_count());
  ee_put_word(a + 2, fv_count());
  m().ee[a + 4] = sync_bits();
  m().ee[a + 5] = m().dac[0];
  m().ee[a + 6] = m().dac[8];
  m().ee[a + 7] = m().dac[1];
}

}  // namespace

void p4n_fresh() {
  sim_monitor& s = m();
  for (int r = 0; r < 64; ++r) s.dac[r] = 0;
  for (int r = 0; r < REGISTERS; ++r) s.dac[r] = 0x80;
  s.dac[21] = 0xC0;  // contrast
  s.dac[11] = 0x70;  // brightness
  s.dac[22] = 0x00;  // no connector
  for (int a = 0; a < BYTES; ++a) s.ee[a] = static_cast<uint16_t>(0x80 + (a * 7) % 32 - 16);
  // INTP blocks at 31.5, 48.4, 60.0 and 68.7 kHz.
  const double fh[4] = {31.469, 48.363, 60.023, 68.681};
  const double fv[4] = {59.94, 60.004, 75.029, 75.062};
  for (int t = 0; t < 4; ++t) {
    ee_put_word(12 * t, count15(256000.0, fh[t]));
    ee_put_word(12 * t + 2, count15(1000000.0, fv[t]));
  }
  for (int p = 0; p < 8; ++p) store_factory_preset(p);
  for (int a = USER_BASE; a < USER_BASE + 8 * USER_PRESETS; ++a) s.ee[a] = 0xFF;
  s.mode_word = 0x0000;  // 9300K, 0.7 Vpp
  s.version = 12;        // ten times version 1.2
}

uint16_t p4n_read(uint8_t cmd, uint8_t param) {
  const sim_monitor& s = m();
  switch (cmd) {
    case CMD_DAC_READ:
      return param < REGISTERS ? s.dac[param] & 0xFF : 0;
    case CMD_EE_READ0:
      return s.ee[param] & 0xFF;
    case CMD_EE_READ1:
      return s.ee[0x100 + param] & 0xFF;
    case CMD_EE_READ2:
      return s.ee[0x200 + param] & 0xFF;
    case CMD_MODE:
      return s.mode_word;
    case CMD_ID_POWER:
      if (param == 1) return power_state();
      return static_cast<uint16_t>(error_bits() << 8 | (s.version & 0xFF));
    case CMD_PRESET_POINT:
      return preset_point();
    case CMD_FH_COUNT:
      return count_word(jittered(fh_count(), COUNT_MAX), s.signal.h_positive);
    case CMD_FV_COUNT:
      return count_word(jittered(fv_count(), COUNT_MAX), s.signal.v_positive);
    case CMD_SYNC_STATUS:
      return sync_bits();
    default:
      return 0;
  }
}

bool p4n_write(uint8_t cmd, uint8_t param, uint16_t data) {
  sim_monitor& s = m();
  switch (cmd) {
    case CMD_DAC_WRITE:
      if (param >= REGISTERS) return false;
      s.dac[param] = data & 0xFF;
      return true;
    case CMD_EE_WRITE0:
      s.ee[param] = data & 0xFF;
      return true;
    case CMD_EE_WRITE1:
      s.ee[0x100 + param] = data & 0xFF;
      return true;
    case CMD_EE_WRITE2:
      s.ee[0x200 + param] = data & 0xFF;
      return true;
    case CMD_KEY_PUSH:
      return key_push(param);
    case CMD_PRESET_STORE: {
      uint16_t p = preset_point();
      if (p < 8) {
        store_factory_preset(p);
      } else if (s.signal.fh_khz > 0.0 && s.signal.fv_hz > 0.0) {
        store_user_preset();
      } else {
        return false;
      }
      return true;
    }
    default:
      return false;
  }
}

void p4n_now(FILE* f) {
  const sim_monitor& s = m();
  std::fprintf(f, "now counts fH %04x fV %04x (as answered, before jitter)\n",
               count_word(fh_count(), s.signal.h_positive), count_word(fv_count(), s.signal.v_positive));
  uint16_t p = preset_point();
  if (p < 8) {
    std::fprintf(f, "now preset-point %u (factory preset %u)\n", p, p);
  } else if (p <= 20) {
    std::fprintf(f, "now preset-point %u (user preset %u)\n", p, p - 8);
  } else {
    std::fprintf(f, "now preset-point %u (not registered)\n", p);
  }
  std::fprintf(f, "now id %04x power %u\n", static_cast<unsigned>(error_bits() << 8 | (s.version & 0xFF)),
               power_state());
  std::fprintf(f, "now colour %s\n", colour_names[colour()]);
  if (s.panel_item < 0) {
    std::fprintf(f, "now front-panel menu closed; %ld key pushes\n", s.key_pushes);
  } else {
    const panel_entry& e = panel[s.panel_item];
    char value[16];
    if (e.reg < 0) {
      std::snprintf(value, sizeof value, "%s", colour_names[colour()]);
    } else {
      std::snprintf(value, sizeof value, "%02x", s.dac[e.reg] & 0xFF);
    }
    std::fprintf(f, "now front-panel menu on %s (%s)%s; %ld key pushes\n", e.name, value,
                 s.panel_adjusting ? ", changing it" : "", s.key_pushes);
  }
}
