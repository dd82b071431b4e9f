// finaltune: the mask, typical and flag file names of the final tune.
#include "fuzz/fuzz_file.h"
#include "kq5adj/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_file f(data, size);
  tune_files files;
  if (!tune_files_parse(f.fp, &files)) return 0;
  for (const char* name : {files.mask, files.typical, files.flag})
    fuzz_check(fuzz_terminated(name, TUNE_FILE_FIELD), "file name ends within its buffer");
  return 0;
}
