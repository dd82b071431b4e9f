// p4nadj's frame: the start-up files and the main menus.
#include "p4nadj.h"

void main_menu() {}
