// Placeholder until the VSR and information screens are written.
#include "p4nadj.h"
menu_rec vsr_menu_rec = {0, 4, "", {}, {}, {}};
menu_rec intp_menu_rec = {0, 8, "", {}, {}, {}};
void vsr_menu() {}
void info_service() {}
void version_error_screen() {}
