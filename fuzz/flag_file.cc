// The final tune's flag file: flag names and their two EEPROM words.
#include "fuzz/fuzz_file.h"
#include "kq5adj/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  flag_setting flags[TUNE_MAX_FLAGS];
  int count = -1;
  flags_parse(f.fp, flags, &count);
  fuzz_check(count >= 0 && count <= TUNE_MAX_FLAGS, "at most nine flags");
  for (int i = 0; i < count; i++)
    fuzz_check(fuzz_terminated(flags[i].name, sizeof flags[i].name), "flag name ends within its buffer");
  return 0;
}
