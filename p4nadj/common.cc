// Helpers shared by the p4nadj procedures.
#include "p4nadj.h"

float freq_from_h_count(uint16_t count) {
  uint16_t c = count & 0x7FFF;
  return c == 0 ? 0.0f : static_cast<float>(256000.0 / c);
}

float freq_from_v_count(uint16_t count) {
  uint16_t c = count & 0x7FFF;
  return c == 0 ? 0.0f : static_cast<float>(1000000.0 / c);
}
