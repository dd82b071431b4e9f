// Placeholder until the service screens are written.
#include "p4nadj.h"
void input_freq_screen() {}
void eeprom_read_screen() {}
void eeprom_write_screen() {}
void eeprom_list_screen() {}
void special_service_menu() {}
