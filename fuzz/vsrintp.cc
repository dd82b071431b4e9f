// "vsrintp.dat" in both forms: two fields a record (kq5adj) and three
// (p4nadj).
#include <cmath>

#include "fuzz/fuzz_file.h"
#include "procedure/timing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  for (int fields = 2; fields <= 3; fields++) {
    fuzz_file f(data, size);
    intp_timing_rec t[4] = {};
    if (!intp_timings_parse(f.fp, fields, t)) continue;
    for (const intp_timing_rec& rec : t)
      fuzz_check(std::isfinite(rec.fh_khz) && std::isfinite(rec.fv_hz), "timings are finite numbers");
  }
  return 0;
}
