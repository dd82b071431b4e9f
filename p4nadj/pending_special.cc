// Placeholder until the special adjust menu is written.
#include "p4nadj.h"
void special_adjust_menu() {}
