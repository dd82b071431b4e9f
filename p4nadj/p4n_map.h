// The P4N series monitor as p4nadj sees it: its DAC register numbers and
// the map of its EEPROM (768 bytes, 16-bit values high byte first).
#pragma once
#include <cstdint>

// ---- DAC registers (0 to 25, 8 bits each) ----------------------------------
constexpr uint16_t DAC_H_POSITION = 0;
constexpr uint16_t DAC_V_SIZE = 1;
constexpr uint16_t DAC_PARALLELOGRAM = 2;
constexpr uint16_t DAC_TRAPEZOID = 3;
constexpr uint16_t DAC_V_PCC = 4;
constexpr uint16_t DAC_V_POSITION = 5;
constexpr uint16_t DAC_V_LIN_C = 6;
constexpr uint16_t DAC_V_LIN_S = 7;
constexpr uint16_t DAC_H_SIZE = 8;
constexpr uint16_t DAC_H_OUTB = 9;  // "H +B ctrl"
constexpr uint16_t DAC_VOLUME = 10;
constexpr uint16_t DAC_BRIGHTNESS = 11;
constexpr uint16_t DAC_V_PCC_BALANCE = 12;
constexpr uint16_t DAC_H_DRIVE_DUTY = 13;
constexpr uint16_t DAC_ABL = 14;
constexpr uint16_t DAC_TILT = 15;
constexpr uint16_t DAC_H_MOIRE = 16;
constexpr uint16_t DAC_V_MOIRE = 17;
constexpr uint16_t DAC_R_LOW_LIGHT = 18;
constexpr uint16_t DAC_G_LOW_LIGHT = 19;
constexpr uint16_t DAC_B_LOW_LIGHT = 20;
constexpr uint16_t DAC_CONTRAST = 21;
constexpr uint16_t DAC_NO_CONNECTOR = 22;
constexpr uint16_t DAC_R_SUB_CONTRAST = 23;
constexpr uint16_t DAC_G_SUB_CONTRAST = 24;
constexpr uint16_t DAC_B_SUB_CONTRAST = 25;
constexpr int DAC_REGISTERS = 26;

// ---- EEPROM ------------------------------------------------------------------
constexpr uint16_t EE_SIZE = 0x300;  // three pages of 256 bytes
constexpr uint16_t EE_PAGE = 0x100;

// Field masks of an EEPROM access.
constexpr uint16_t MASK_BYTE = 0xFF;
constexpr uint16_t MASK_WORD = 0xFFFF;  // two bytes, high byte first

// INTP blocks: 12 bytes per interpolation timing at 12 x timing.
constexpr uint16_t INTP_BLOCK_LEN = 12;
constexpr uint16_t INTP_FH_COUNT = 0;  // 2 bytes, 15 bits
constexpr uint16_t INTP_FV_COUNT = 2;  // 2 bytes, 15 bits
constexpr uint16_t INTP_H_OUTB = 5;
constexpr uint16_t INTP_V_LIN_S = 6;
constexpr uint16_t INTP_V_LIN_C = 7;
constexpr uint16_t INTP_H_POSITION = 8;
constexpr uint16_t INTP_H_SIZE = 9;
constexpr uint16_t INTP_V_SIZE = 10;
constexpr uint16_t INTP_V_PCC = 11;

// Marker words written after the user presets are erased.
constexpr uint16_t EE_MARKER_FIRST = 0x3C;  // four words: 0x3C, 0x3E, 0x40, 0x42

// Colour settings.
constexpr uint16_t EE_ABL_9300 = 0x59;
constexpr uint16_t EE_ABL_6550 = 0x5A;
constexpr uint16_t EE_SUB_CONTRAST_9300 = 0x5D;  // R, G, B
constexpr uint16_t EE_SUB_CONTRAST_6500 = 0x60;  // R, G, B
constexpr uint16_t EE_SUB_CONTRAST_COPY = 0x63;  // R, G, B: copy of the 9300K bytes
constexpr uint16_t EE_LOW_LIGHT = 0x66;          // R, G, B
constexpr uint16_t EE_CONTRAST = 0x6A;
constexpr uint16_t EE_BRIGHTNESS = 0x6D;

// Factory preset block p (0 to 7): 8 bytes at 0x7E + 8 x p; offset 0 is
// never written.
constexpr uint16_t EE_FACTORY_PRESETS = 0x7E;
constexpr uint16_t PRESET_BLOCK_LEN = 8;
constexpr uint16_t PRESET_H_POSITION = 1;
constexpr uint16_t PRESET_V_SIZE = 2;
constexpr uint16_t PRESET_H_SIZE = 3;
constexpr uint16_t PRESET_V_PCC = 4;
constexpr uint16_t PRESET_V_POSITION = 5;
constexpr uint16_t PRESET_TRAPEZOID = 6;
constexpr uint16_t PRESET_PARALLELOGRAM = 7;
constexpr int FACTORY_PRESETS = 8;

constexpr uint16_t ee_factory_preset(int p) { return static_cast<uint16_t>(EE_FACTORY_PRESETS + PRESET_BLOCK_LEN * p); }

// User preset data, and the VSR1 to VSR4 data after it.
constexpr uint16_t EE_USER_PRESETS_FIRST = 0x12E;
constexpr uint16_t EE_USER_PRESETS_LAST = 0x199;
constexpr uint16_t EE_VSR_DATA_LAST = 0x1C9;

// An EEPROM image file holds the first 512 bytes.
constexpr int IMAGE_BYTES = 0x200;

// ---- factory presets and preset erasing -------------------------------------
// The marker words written after an erase, in writing order from
// EE_MARKER_FIRST on, each a 16-bit value high byte first.
constexpr int EE_MARKER_WORDS = 4;
constexpr uint16_t ee_marker_value[EE_MARKER_WORDS] = {0x0123, 0x4567, 0x89AB, 0xCDEF};

// ---- special adjust: the G and B byte after each R byte of the colour
// settings above, and the three bytes the USER colour copy takes.
constexpr uint16_t EE_SUB_CONTRAST_9300_G = EE_SUB_CONTRAST_9300 + 1;
constexpr uint16_t EE_SUB_CONTRAST_9300_B = EE_SUB_CONTRAST_9300 + 2;
constexpr uint16_t EE_SUB_CONTRAST_6500_G = EE_SUB_CONTRAST_6500 + 1;
constexpr uint16_t EE_SUB_CONTRAST_6500_B = EE_SUB_CONTRAST_6500 + 2;
constexpr uint16_t EE_LOW_LIGHT_G = EE_LOW_LIGHT + 1;
constexpr uint16_t EE_LOW_LIGHT_B = EE_LOW_LIGHT + 2;
constexpr uint16_t EE_RGB_BYTES = 3;

// ---- front-panel keys (service screens) -------------------------------------------
// The parameter of CMD_KEY_PUSH: which of the monitor's keys is pressed.
constexpr uint16_t FRONT_KEY_1 = 0;
constexpr uint16_t FRONT_KEY_DOWN = 1;
constexpr uint16_t FRONT_KEY_UP = 2;
constexpr uint16_t FRONT_KEY_2 = 3;
