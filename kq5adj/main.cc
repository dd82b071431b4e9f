// kq5adj: the alignment program for the KQ5 chassis.
#include "kq5adj.h"
#include "kq5adj/image.h"
#include "procedure/entry.h"
#include "sim/sim.h"

int main(int argc, char** argv) {
  static const program_info kq5adj_info = {
      "kq5adj",
      "Align a KQ5 chassis monitor through the adapter on a serial port's modem lines.",
      SIM_KQ5,
      SIM_KQ5_STATE_FILE,
      KQ5_BACKOFF_UNIT,
      nullptr,
      0,
      main_menu,
      ee_write_checks,
      ee_write_check_count,
      &kq5_image,
      info_snapshot,
      nullptr,  // no commands besides the shared ones
      0,
      measured_reads,
      measured_read_count,
      &kq5_backup,
  };
  return program_main(argc, argv, kq5adj_info);
}
