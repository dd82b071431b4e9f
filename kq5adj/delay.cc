// delay_loop: the program's busy-wait pause between link operations.
#include "kq5adj.h"
#include "platform/pause.h"

// count x 1500 passes of a loop whose counters the build cannot remove;
// each block of 1500 passes is then paced to last as long as it did on the
// original PC/AT (pause_passes), so the pause is the same on any machine.
int16_t delay_loop(int16_t count) {
  volatile int16_t i;
  volatile int16_t j;
  for (i = 0; i < count; i = static_cast<int16_t>(i + 1), void()) {
    for (j = 0; j < 1500; j = static_cast<int16_t>(j + 1), void()) {
    }
    pause_passes(1500);
  }
  return count;
}
