// EEPROM image files of both programs (512 values each), and the final
// tune's mask and typical files, which are read the same way.
#include "fuzz/fuzz_file.h"
#include "procedure/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  uint16_t values[IMAGE_MAX_VALUES];
  image_read_values(f.fp, values, IMAGE_MAX_VALUES);
  return 0;
}
