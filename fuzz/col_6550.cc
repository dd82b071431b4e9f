// col_6550.dat: the green and blue factors of the 6550K calculation.
#include <cstring>

#include "fuzz/fuzz_file.h"
#include "kq5adj/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  float green = 0.0f;
  float blue = 0.0f;
  if (!colour_factors_parse(f.fp, &green, &blue)) return 0;
  // Nothing after the blue factor is looked at.
  fuzz_file cut(data, fuzz_stopped_at(f.fp));
  float factors[2] = {green, blue};
  float again[2] = {0.0f, 0.0f};
  fuzz_check(colour_factors_parse(cut.fp, &again[0], &again[1]), "the file cut after the blue factor reads");
  fuzz_check(std::memcmp(factors, again, sizeof factors) == 0, "the file cut after the blue factor reads the same");
  return 0;
}
