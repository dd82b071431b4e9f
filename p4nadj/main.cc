// p4nadj: the alignment program for the P4N series.
#include "p4nadj.h"
#include "procedure/entry.h"
#include "sim/sim.h"

namespace {

// Describes p4nadj to the shared program_main and passes it p4nadj_run, which turns the
// service_set flag into a menu set and shows the main menu.
bool service_set = false;

const program_switch p4nadj_switches[] = {
    {"service", "show the service main menu set, not the production one", &service_set},
};

void p4nadj_run() {
  // Must come before main_menu(), which reads menu_set once to pick both the menu record and its
  // procedure table.
  menu_set = service_set ? MENU_SET_SERVICE : MENU_SET_PRODUCTION;
  main_menu();
}

}  // namespace

int main(int argc, char** argv) {
  // The 1 after p4nadj_switches matches that table's single entry, so keep the two in step when
  // adding a switch.
  static const program_info p4nadj_info = {
      "p4nadj",
      "Align a P4N series monitor through the adapter on a serial port's modem lines.",
      SIM_P4N,
      SIM_P4N_STATE_FILE,
      P4N_BACKOFF_UNIT,
      p4nadj_switches,
      1,
      p4nadj_run,
      ee_write_checks,
      ee_write_check_count,
      &p4n_image,
      info_snapshot,
      nullptr,  // no commands besides the shared ones
      0,
      measured_reads,
      measured_read_count,
      &p4n_backup,
  };
  return program_main(argc, argv, p4nadj_info);
}
