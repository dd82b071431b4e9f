// Build-time constants of kq5adj. The shared console and link code is
// compiled once per program with that program's directory on the include
// path, so "adj_config.h" always names the constants of the program being
// built.
#pragma once

#define ADJ_PROGRAM_NAME "kq5adj"
#define ADJ_HAS_DELAY_LOOP 1

// Capacity of a menu record.
constexpr int MENU_MAX_ITEMS = 38;
constexpr int MENU_TITLE_LEN = 80;
constexpr int MENU_LABEL_LEN = 38;

// One unit of link_backoff is this many empty passes.
constexpr long LINK_BACKOFF_UNIT = 100;

#include "link/commands_kq5.h"
