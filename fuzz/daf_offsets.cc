// The DAF offset files: vsr_daf.dat (two offsets a record, four records
// used) and the DAF preset files (four offsets a record, sixteen used).
#include "fuzz/fuzz_file.h"
#include "kq5adj/data_files.h"

namespace {

void read_as(const uint8_t* data, std::size_t size, int numbers, int keep) {
  fuzz_file f(data, size);
  int16_t offsets[DAF_MAX_PRESET_RECORDS][4];
  int count = -1;
  daf_offsets_parse(f.fp, numbers, keep, offsets, &count);
  fuzz_check(count >= 0, "a record count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  read_as(data, size, 2, DAF_MAX_POINT_RECORDS);
  read_as(data, size, 4, DAF_MAX_PRESET_RECORDS);
  return 0;
}
