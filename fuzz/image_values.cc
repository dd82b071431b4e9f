// EEPROM image files of both programs (512 values each), and the final
// tune's mask and typical files, which are read the same way.
#include <cstring>

#include "fuzz/fuzz_file.h"
#include "procedure/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  uint16_t values[IMAGE_MAX_VALUES];
  if (!image_read_values(f.fp, values, IMAGE_MAX_VALUES)) return 0;
  // Nothing after the last value is looked at.
  fuzz_file cut(data, fuzz_stopped_at(f.fp));
  uint16_t again[IMAGE_MAX_VALUES];
  fuzz_check(image_read_values(cut.fp, again, IMAGE_MAX_VALUES), "the image cut after its last value reads");
  fuzz_check(std::memcmp(values, again, sizeof values) == 0, "the image cut after its last value reads the same");
  return 0;
}
