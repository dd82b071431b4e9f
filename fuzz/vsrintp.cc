// "vsrintp.dat" in both forms: two fields a record (kq5adj) and three
// (p4nadj). Nothing after the last number of a file read is looked at.
#include <cstring>

#include "fuzz/fuzz_file.h"
#include "procedure/timing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  for (int fields = 2; fields <= 3; fields++) {
    fuzz_file f(data, size);
    intp_timing_rec t[4] = {};
    if (!intp_timings_parse(f.fp, fields, t)) continue;
    fuzz_file cut(data, fuzz_stopped_at(f.fp));
    intp_timing_rec again[4] = {};
    fuzz_check(intp_timings_parse(cut.fp, fields, again), "the file cut after its last number reads");
    fuzz_check(std::memcmp(t, again, sizeof t) == 0, "the file cut after its last number reads the same");
  }
  return 0;
}
