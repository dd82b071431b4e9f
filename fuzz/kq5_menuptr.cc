// kq5adj's "menuptr.usp": ten remembered menu positions.
#include "fuzz/fuzz_file.h"
#include "kq5adj/data_files.h"

// Parses arbitrary bytes as the position file; a count above MENU_POSITIONS would claim more than
// values can hold.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  int values[MENU_POSITIONS];
  int got = menu_positions_parse(f.fp, values);
  fuzz_check(got >= 0 && got <= MENU_POSITIONS, "at most ten values");
  return 0;
}
