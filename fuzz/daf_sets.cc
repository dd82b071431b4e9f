// daf_adj.dat: the adjusting sets and their DAF preset file names.
#include "fuzz/fuzz_file.h"
#include "kq5adj/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  static daf_set sets[DAF_MAX_SETS];
  int count = daf_sets_parse(f.fp, sets);
  fuzz_check(count >= 0 && count <= DAF_MAX_SETS, "at most nine sets");
  // The static array still holds sets from earlier inputs, and the parser fills entries only below
  // count, so checking further would judge leftovers. The bound checked above keeps i inside the
  // array.
  for (int i = 0; i < count; i++) {
    fuzz_check(fuzz_terminated(sets[i].name, sizeof sets[i].name), "set name ends within its buffer");
    fuzz_check(fuzz_terminated(sets[i].file, sizeof sets[i].file), "file name ends within its buffer");
  }
  return 0;
}
