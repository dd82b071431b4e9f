// p4nadj: the alignment program for the P4N series.
#include "p4nadj.h"
#include "procedure/entry.h"
#include "sim/sim.h"

int main(int argc, char** argv) {
  static const program_info p4nadj_info = {
      "p4nadj",
      "Align a P4N series monitor through the adapter on a serial port's modem lines.",
      SIM_P4N,
      "p4nsim.txt",
      P4N_BACKOFF_UNIT,
      nullptr,
      0,
      main_menu,
  };
  return program_main(argc, argv, p4nadj_info);
}
