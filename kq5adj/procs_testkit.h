// Test kit for the kq5adj alignment procedures: the simulated KQ5 monitor
// in a fresh directory for each test.
#pragma once
#include "kq5adj/kq5adj.h"
#include "testsupport/procs_testkit.h"

using procs_test = sim_procs_test<SIM_KQ5>;
