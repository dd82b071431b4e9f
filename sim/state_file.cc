// The simulated monitor's registers and EEPROM kept between runs in a
// plain text file (the programs use "kq5sim.txt" or "p4nsim.txt" in the
// current directory). Hexadecimal throughout:
//
//   # simulated monitor state
//   family kq5
//   mode 0000
//   dac 00 80 80 ...        16 registers a line, after their first number
//   ee 000 8080 8081 ...    16 EEPROM cells a line, after their address
//
// It is saved whenever a frame changed the state, and when the program
// ends, through a temporary file renamed over the old one, so a run that
// is cut off leaves either the old or the new state, never half of one.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/sim_internal.h"

namespace {

char path[4096];
bool keeping = false;
bool dirty = false;
bool warned = false;

int register_count() { return sim_mon().family == SIM_P4N ? 26 : 0x26; }
int cell_count() { return sim_mon().family == SIM_P4N ? 768 : 512; }
const char* family_name() { return sim_mon().family == SIM_P4N ? "p4n" : "kq5"; }

// Reads "WORD START v v v ..." into `cells` (limit `n`, values up to `max`).
void parse_cells(char* rest, uint16_t* cells, int n, unsigned long max) {
  char* end = nullptr;
  unsigned long start = std::strtoul(rest, &end, 16);
  if (end == rest) return;
  char* p = end;
  for (unsigned long i = start; i < static_cast<unsigned long>(n); ++i) {
    unsigned long v = std::strtoul(p, &end, 16);
    if (end == p || v > max) return;
    cells[i] = static_cast<uint16_t>(v);
    p = end;
  }
}

}  // namespace

void state_set_path(const char* p) {
  keeping = p != nullptr && std::strlen(p) < sizeof path;
  if (keeping) std::strcpy(path, p);
  dirty = false;
  warned = false;
}

bool state_load() {
  if (!keeping) return false;
  FILE* f = std::fopen(path, "r");
  if (!f) {
    if (errno == ENOENT) return false;  // factory-fresh
    // There is a file, but it cannot be read: saving over it would lose
    // what it holds, so this run keeps no state.
    std::fprintf(stderr, "%s: cannot read (%s); the simulated monitor keeps no state\n", path, std::strerror(errno));
    keeping = false;
    return false;
  }
  sim_monitor& m = sim_mon();
  char line[1024];
  bool family_ok = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "family ", 7) == 0) {
      family_ok = std::strncmp(line + 7, family_name(), 3) == 0;
      if (!family_ok) break;
    } else if (!family_ok) {
      continue;
    } else if (std::strncmp(line, "mode ", 5) == 0) {
      m.mode_word = static_cast<uint16_t>(std::strtoul(line + 5, nullptr, 16));
    } else if (std::strncmp(line, "dac ", 4) == 0) {
      parse_cells(line + 4, m.dac, register_count(), 0xFF);
    } else if (std::strncmp(line, "ee ", 3) == 0) {
      parse_cells(line + 3, m.ee, cell_count(), m.family == SIM_P4N ? 0xFF : 0xFFFF);
    }
  }
  std::fclose(f);
  if (!family_ok) {
    // Another family's state: leave that file alone and keep none.
    std::fprintf(stderr, "%s holds no %s monitor state; not using it\n", path, family_name());
    keeping = false;
    return false;
  }
  return true;
}

void state_changed() {
  dirty = true;
  state_save();
}

void state_save() {
  if (!keeping || !dirty) return;
  char temp[4096 + 8];
  std::snprintf(temp, sizeof temp, "%s.tmp", path);
  FILE* f = std::fopen(temp, "w");
  bool ok = f != nullptr;
  if (ok) {
    const sim_monitor& m = sim_mon();
    std::fprintf(f, "# simulated monitor state: registers and EEPROM, hexadecimal\n");
    std::fprintf(f, "family %s\nmode %04x\n", family_name(), m.mode_word);
    for (int r = 0; r < register_count(); r += 16) {
      std::fprintf(f, "dac %02x", r);
      for (int i = r; i < r + 16 && i < register_count(); ++i) std::fprintf(f, " %02x", m.dac[i] & 0xFF);
      std::fputc('\n', f);
    }
    bool bytes = m.family == SIM_P4N;
    for (int a = 0; a < cell_count(); a += 16) {
      std::fprintf(f, "ee %03x", a);
      for (int i = a; i < a + 16; ++i) std::fprintf(f, bytes ? " %02x" : " %04x", m.ee[i]);
      std::fputc('\n', f);
    }
    ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temp, path) == 0;
  }
  if (!ok) {
    if (!warned) std::fprintf(stderr, "cannot save the simulated monitor to %s: %s\n", path, std::strerror(errno));
    warned = true;
    std::remove(temp);
    return;
  }
  dirty = false;
}
