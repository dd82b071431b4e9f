// Test kit for the p4nadj procedures: the simulated P4N monitor in a fresh
// directory for each test, with p4nadj's back-off unit.
#pragma once
#include "p4nadj/p4nadj.h"
#include "testsupport/procs_testkit.h"

struct procs_test : sim_procs_test<SIM_P4N> {
  void SetUp() override {
    sim_procs_test::SetUp();
    link_set_backoff_unit(P4N_BACKOFF_UNIT);
  }
};
