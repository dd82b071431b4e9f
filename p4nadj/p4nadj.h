// p4nadj, the alignment program for the P4N series: build-time constants,
// program-wide state and the procedures behind its menus.
#pragma once
#include <cstdint>

#include "console/console.h"
#include "link/commands_p4n.h"
#include "link/link.h"
#include "procedure/lists.h"
#include "procedure/report.h"
#include "procedure/timing.h"

// p4nadj's menu record: 40 items, 70-byte title, 40-byte labels.
using menu_rec = menu_record<40, 70, 40>;

// One unit of link_backoff is this many empty passes.
constexpr long P4N_BACKOFF_UNIT = 1000;

// "vsrintp.dat" holds three fields a record: fH, fV and a hexadecimal one.
constexpr int P4N_TIMING_FIELDS = 3;

void main_menu();
