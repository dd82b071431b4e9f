// The name-memory files "KQ5adj.usp" and "P4Nadj.usp": the image file
// name used last.
#include "fuzz/fuzz_file.h"
#include "procedure/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  image_file_name name;
  image_name_memory_parse(f.fp, &name);
  fuzz_check(fuzz_terminated(name.text, sizeof name.text), "name ends within its buffer");
  return 0;
}
