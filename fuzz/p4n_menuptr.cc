// p4nadj's "menuptr.usp": five remembered menu positions and spare values.
#include "fuzz/fuzz_file.h"
#include "p4nadj/p4nadj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  int16_t values[MENU_POSITIONS];
  int got = menu_positions_parse(f.fp, values);
  fuzz_check(got >= 0 && got <= MENU_POSITIONS, "at most five values");
  return 0;
}
