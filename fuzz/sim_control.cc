// The control file through which monsim steers a running simulator
// (monsim.ctl): settings with their change counts.
#include "fuzz/fuzz_file.h"
#include "sim/control_file.h"

// Parses the bytes straight from memory, then checks the table even when control_parse returned
// false.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  control_table table;
  const char* why = nullptr;
  bool all = control_parse(reinterpret_cast<const char*>(data), size, table, &why);
  fuzz_check(table.count >= 0 && table.count <= CONTROL_MAX, "at most the settings the table holds");
  fuzz_check(table.seq >= 0 && table.seq <= CONTROL_SEQ_MAX, "a change count within its range");
  for (int i = 0; i < table.count; i++) {
    const control_entry& e = table.entries[i];
    fuzz_check(fuzz_terminated(e.key, sizeof e.key) && fuzz_terminated(e.value, sizeof e.value),
               "key and value end within their buffers");
    // With table.seq at 5, counts 1 to 5 pass; 0 or 6 stops the run.
    fuzz_check(e.seq > 0 && e.seq <= table.seq, "a setting's count is no newer than the file's");
  }
  // Returning false is allowed, but why starts null, so the parser must have set it by then.
  fuzz_check(all || why != nullptr, "a refused line says why");
  return 0;
}
