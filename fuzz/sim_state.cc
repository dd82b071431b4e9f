// The simulated monitor's state file (kq5sim.txt, p4nsim.txt): its family,
// mode word, registers and EEPROM.
#include "fuzz/fuzz_file.h"
#include "sim/sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  sim_state_image image;
  const char* why = nullptr;
  bool all = sim_state_parse(reinterpret_cast<const char*>(data), size, image, &why);
  fuzz_check(image.family == 0 || image.family == SIM_KQ5 || image.family == SIM_P4N, "a known family or none");
  fuzz_check(all || why != nullptr, "a refused line says why");
  return 0;
}
