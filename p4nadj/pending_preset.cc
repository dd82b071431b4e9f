// Placeholder until the preset screens are written.
#include "p4nadj.h"
void preset_adjust() {}
void preset_erase() {}
