// The EEPROM as the program knows it, kept for --verify: every cell of the
// pages the program's write checks name, read once (confirmed) just before
// it is first needed and then kept up to date by the program's own writes,
// so that after a store a pass over the whole EEPROM finds and mends a
// cell that a write with a damaged address has spoilt.
#include "link/link.h"

namespace {

constexpr int PAGE_CELLS = 256;
constexpr int MAX_PAGES = 4;

bool keep = false;
bool loaded = false;
uint16_t cells[MAX_PAGES * PAGE_CELLS];
void (*progress_hook)(eeprom_read_kind kind, int done, int total) = nullptr;

void progress(eeprom_read_kind kind, int done, int total) {
  if (progress_hook) progress_hook(kind, done, total);
}

// The pages of the write checks, one a row of the link's table.
struct page_list {
  const link_write_check* page[MAX_PAGES];
  int count = 0;
};

page_list pages() {
  page_list list;
  int n = 0;
  const link_write_check* table = link_write_checks(&n);
  for (int i = 0; i < n && list.count < MAX_PAGES; ++i)
    if (table[i].first_address != LINK_NO_EEPROM) list.page[list.count++] = &table[i];
  return list;
}

int index_of(const link_write_check& page, uint16_t parameter) {
  return page.first_address + (parameter & 0xFF);
}

// The page that holds an address, or nullptr.
const link_write_check* page_of(uint16_t address) {
  page_list list = pages();
  for (int i = 0; i < list.count; ++i) {
    const link_write_check* p = list.page[i];
    if (address >= p->first_address && address < p->first_address + PAGE_CELLS) return p;
  }
  return nullptr;
}

}  // namespace

void link_verify_all(const link_write_check* checks, int count, const uint16_t* measured, int measured_count) {
  static const uint16_t none[1] = {0};
  link_verify_writes(checks, count);
  link_confirm_reads(checks ? (measured ? measured : none) : nullptr, measured_count);
  eeprom_shadow_keep(checks != nullptr);
}

void eeprom_shadow_keep(bool on) {
  keep = on;
  loaded = false;
}

bool eeprom_shadow_kept() { return keep; }

void eeprom_shadow_forget() { loaded = false; }

void eeprom_shadow_progress(void (*hook)(eeprom_read_kind kind, int done, int total)) { progress_hook = hook; }

int eeprom_shadow_cells() { return keep ? pages().count * PAGE_CELLS : 0; }

void eeprom_shadow_ready() {
  if (!keep || loaded) return;
  // Set first: the reads below are no writes, but a store that calls back
  // in here must not start a second copy.
  loaded = true;
  page_list list = pages();
  const int total = list.count * PAGE_CELLS;
  for (int i = 0; i < list.count; ++i) {
    const link_write_check& p = *list.page[i];
    for (uint16_t a = 0; a < PAGE_CELLS; ++a) {
      progress(EEPROM_READING_COPY, i * PAGE_CELLS + a, total);
      uint16_t v = 0;
      readdata(p.read_command, a, &v);
      cells[index_of(p, a)] = static_cast<uint16_t>(v & p.mask);
    }
  }
  progress(EEPROM_READING_COPY, total, total);
}

void eeprom_shadow_note(const link_write_check& page, uint16_t parameter, uint16_t data) {
  if (!keep || !loaded || page.first_address == LINK_NO_EEPROM) return;
  cells[index_of(page, parameter)] = static_cast<uint16_t>(data & page.mask);
}

void eeprom_expect(uint16_t address, uint16_t value) {
  if (!keep) return;
  const link_write_check* p = page_of(address);
  if (!p) return;
  eeprom_shadow_ready();
  cells[address] = static_cast<uint16_t>(value & p->mask);
}

void eeprom_settle() {
  if (!keep) return;
  eeprom_shadow_ready();
  page_list list = pages();
  const int total = list.count * PAGE_CELLS;
  bool mended;
  do {
    mended = false;
    for (int i = 0; i < list.count; ++i) {
      const link_write_check& p = *list.page[i];
      for (uint16_t a = 0; a < PAGE_CELLS; ++a) {
        progress(EEPROM_CHECKING, i * PAGE_CELLS + a, total);
        uint16_t want = cells[index_of(p, a)];
        uint16_t now = 0;
        // One answer that agrees with the copy settles the cell; one that
        // differs is confirmed first, and a cell that truly differs is
        // written again (and read back) with what it should hold.
        if (readdata_expecting(p.read_command, a, want, p.mask, &now)) continue;
        writedata(p.write_command, a, want);
        mended = true;
      }
    }
  } while (mended);
  progress(EEPROM_CHECKING, total, total);
}

void eeprom_take_as_is(uint16_t first, uint16_t last) {
  if (!keep) return;
  eeprom_shadow_ready();
  for (uint32_t a = first; a <= last; ++a) {
    const link_write_check* p = page_of(static_cast<uint16_t>(a));
    if (!p) continue;
    uint16_t v = 0;
    readdata(p->read_command, static_cast<uint16_t>(a - p->first_address), &v);
    cells[a] = static_cast<uint16_t>(v & p->mask);
  }
}

void eeprom_shadow_take(const uint16_t* values, int count) {
  if (!keep) return;
  page_list list = pages();
  // Only a copy of every cell is whole without a read of the EEPROM.
  if (count < list.count * PAGE_CELLS) return;
  for (int i = 0; i < list.count; ++i) {
    const link_write_check& p = *list.page[i];
    for (uint16_t a = 0; a < PAGE_CELLS; ++a)
      cells[index_of(p, a)] = static_cast<uint16_t>(values[index_of(p, a)] & p.mask);
  }
  loaded = true;
}

bool eeprom_cell_holds(uint16_t address, uint16_t value) {
  const link_write_check* p = page_of(address);
  if (!keep || !p) return false;
  uint16_t now = 0;
  return readdata_expecting(p->read_command, static_cast<uint16_t>(address - p->first_address), value, p->mask, &now);
}
