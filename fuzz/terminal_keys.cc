// The bytes the operator's terminal sends, turned into the DOS console's
// key bytes. Each input is typed twice: at once (the rest of a sequence
// close behind its ESC) and byte by byte with a pause after each (every
// sequence begun times out).
#include "fuzz/fuzz_file.h"
#include "platform/term_keys.h"

namespace {

// Takes what the translator has ready. A 0 starts a two-byte key, so the
// batch must never end on one, nor fill the buffer (a byte would be lost).
void take_all(key_translator& k) {
  fuzz_check(k.out_len < static_cast<int>(sizeof k.out), "no translated byte is dropped");
  bool lead = false;
  while (k.ready()) {
    unsigned char b = k.take();
    lead = !lead && b == 0;
  }
  fuzz_check(!lead, "a two-byte key comes out whole");
  fuzz_check(k.state >= 0 && k.state <= 4 && k.param_len >= 0 && k.param_len <= static_cast<int>(sizeof k.params),
             "the sequence state stays in range");
}

void type(const uint8_t* data, std::size_t size, bool pause_after_each) {
  key_translator k;
  for (std::size_t i = 0; i < size; i++) {
    k.feed(data[i]);
    take_all(k);
    if (pause_after_each && k.pending()) {
      k.timeout();
      take_all(k);
    }
  }
  k.timeout();
  take_all(k);
  fuzz_check(!k.pending(), "a time-out ends every sequence");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  type(data, size, false);
  type(data, size, true);
  return 0;
}
