// Starting and stopping the simulator, and the monitor's state as the
// tests and the control command see it.
#include "platform/pause.h"
#include "platform/port.h"
#include "platform/term.h"
#include "sim/sim_internal.h"

namespace {

sim_monitor monitor;
bool end_hook_registered = false;

void save_at_end() { state_end(); }

}  // namespace

sim_monitor& sim_mon() { return monitor; }

bool sim_start(int family, const char* state_path) {
  monitor = sim_monitor();
  monitor.family = family == SIM_P4N ? SIM_P4N : SIM_KQ5;
  adapter_reset();
  monitor_reset();
  if (monitor.family == SIM_P4N) {
    p4n_fresh();
  } else {
    kq5_fresh();
  }
  // The signal generator starts on 640 x 480 at 60 Hz, steady.
  sim_set_signal(31.469, 59.94, false, false);
  sim_set_jitter(0, 1);
  state_set_path(state_path);
  if (state_path) {
    if (!state_claim()) {
      state_set_path(nullptr);
      return false;
    }
    state_load();
  }
  control_set_dir(state_path);
  control_check();
  // Written at once: the file tells monsim which family runs here.
  if (!state_start_save()) {
    state_set_path(nullptr);
    control_set_dir(nullptr);
    return false;
  }
  if (state_path && !end_hook_registered) {
    term_at_end(save_at_end);
    end_hook_registered = true;
  }
  port_use(sim_port_backend());
  pause_set_hook(sim_pause_hook);
  term_at_wait(state_waiting);
  return true;
}

void sim_stop() {
  state_end();
  state_set_path(nullptr);
  control_set_dir(nullptr);
  if (port_current() == sim_port_backend()) port_use(nullptr);
  pause_set_hook(nullptr);
  term_at_wait(nullptr);
}
