// col_6550.dat: the green and blue factors of the 6550K calculation.
#include <cmath>

#include "fuzz/fuzz_file.h"
#include "kq5adj/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  float green = 0.0f;
  float blue = 0.0f;
  if (colour_factors_parse(f.fp, &green, &blue))
    fuzz_check(std::isfinite(green) && std::isfinite(blue), "factors are finite numbers");
  return 0;
}
