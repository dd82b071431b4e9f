// Build-time constants of p4nadj (see kq5adj/adj_config.h for the scheme).
#pragma once

#define ADJ_PROGRAM_NAME "p4nadj"
#define ADJ_HAS_DELAY_LOOP 0

constexpr int MENU_MAX_ITEMS = 40;
constexpr int MENU_TITLE_LEN = 70;
constexpr int MENU_LABEL_LEN = 40;

constexpr long LINK_BACKOFF_UNIT = 1000;

#include "link/commands_p4n.h"
