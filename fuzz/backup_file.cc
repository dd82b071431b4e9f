// Whole-EEPROM backups of both programs: whatever the input, the reader
// says why it refuses it, and what it takes is a backup whose cells read
// back the same once written again.
#include <cstring>
#include <string>

#include "fuzz/fuzz_file.h"
#include "procedure/backup_file.h"

namespace {

uint16_t no_read(uint16_t) { return 0; }
void no_write(uint16_t, uint16_t) {}

const backup_format formats[] = {
    {"p4nadj", 768, 8, 16, no_read, no_write},
    {"kq5adj", 512, 16, 8, no_read, no_write},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  for (const backup_format& format : formats) {
    fuzz_file f(data, size);
    uint16_t cells[BACKUP_MAX_CELLS];
    char why[200];
    backup_read_result r = backup_read(f.fp, format, cells, why, sizeof why);
    fuzz_check(fuzz_terminated(why, sizeof why), "the reason ends within its buffer");
    if (r != BACKUP_OK) {
      fuzz_check(why[0] != '\0', "a refused file has its reason");
      continue;
    }
    for (int a = 0; a < format.cells; a++)
      fuzz_check(cells[a] <= (format.bits > 8 ? 0xFFFFu : 0xFFu), "a cell fits its width");
    char* text = nullptr;
    std::size_t len = 0;
    FILE* out = open_memstream(&text, &len);
    backup_print(out, format, cells);
    std::fclose(out);
    fuzz_file again(reinterpret_cast<const uint8_t*>(text), len);
    uint16_t back[BACKUP_MAX_CELLS];
    fuzz_check(backup_read(again.fp, format, back, why, sizeof why) == BACKUP_OK, "a backup written again reads");
    fuzz_check(std::memcmp(cells, back, sizeof(uint16_t) * static_cast<std::size_t>(format.cells)) == 0,
               "a backup written again reads the same");
    std::free(text);
  }
  return 0;
}
