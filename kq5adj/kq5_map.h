// The KQ5 chassis as kq5adj sees it: the numbers of its DAC registers and
// the layout of its 512-word EEPROM.
#pragma once
#include <cstdint>

// ---- DAC registers (read with CMD_DAC_READ, set live with CMD_DAC_WRITE) ----
// 8-bit live adjustment registers; a write takes effect at once and is not
// stored. H.OSC, H.POSI and V.SIZE are 16-bit values held in two registers,
// high byte (MSB) first.
constexpr uint16_t DAC_G2 = 0x00;
constexpr uint16_t DAC_LOW_LIGHT_R = 0x02;
constexpr uint16_t DAC_LOW_LIGHT_G = 0x03;
constexpr uint16_t DAC_LOW_LIGHT_B = 0x04;
constexpr uint16_t DAC_CONTRAST = 0x05;
constexpr uint16_t DAC_BRIGHTNESS = 0x06;
constexpr uint16_t DAC_SUBCONT_R = 0x07;
constexpr uint16_t DAC_SUBCONT_G = 0x08;
constexpr uint16_t DAC_SUBCONT_B = 0x09;
constexpr uint16_t DAC_ABL = 0x0A;
constexpr uint16_t DAC_G1 = 0x0B;
constexpr uint16_t DAC_V_DAF_POSI = 0x0C;
constexpr uint16_t DAC_V_DAF_GAIN = 0x0D;
constexpr uint16_t DAC_H_OUT = 0x0E;    // H.OUT +B
constexpr uint16_t DAC_H_DRIVE = 0x0F;  // H.DRIVE +B
constexpr uint16_t DAC_H_OSC_LSB = 0x10;
constexpr uint16_t DAC_H_OSC_MSB = 0x11;
constexpr uint16_t DAC_V_LIN_S = 0x12;
constexpr uint16_t DAC_V_OSC = 0x13;
constexpr uint16_t DAC_V_POSI = 0x14;
constexpr uint16_t DAC_H_CENTER = 0x15;
constexpr uint16_t DAC_H_DAF_POSI = 0x16;
constexpr uint16_t DAC_H_DAF_GAIN = 0x17;
constexpr uint16_t DAC_H_POSI_MSB = 0x18;
constexpr uint16_t DAC_H_POSI_LSB = 0x19;
constexpr uint16_t DAC_V_PCC_TRAPEZOID = 0x1A;
constexpr uint16_t DAC_V_PCC_PARALLEL = 0x1B;
constexpr uint16_t DAC_V_PCC_CENTRE = 0x1C;
constexpr uint16_t DAC_V_SIZE_MSB = 0x1D;
constexpr uint16_t DAC_V_SIZE_LSB = 0x1E;
constexpr uint16_t DAC_V_PCC_CORNER = 0x1F;
constexpr uint16_t DAC_V_PCC = 0x20;
constexpr uint16_t DAC_V_PCC_BALANCE = 0x21;
constexpr uint16_t DAC_H_SIZE = 0x22;
constexpr uint16_t DAC_EHT = 0x23;
constexpr uint16_t DAC_H_MOIRE = 0x24;
constexpr uint16_t DAC_V_MOIRE = 0x25;

// ---- EEPROM words (0x000-0x1FF; ee_read_word / ee_write_word pick the page) ----

// INTP record of interpolation point p (0 to 3): the 16 words from
// 0x10 x p. Words of a record:
constexpr uint16_t EE_INTP_RECORD_WORDS = 0x10;
constexpr uint16_t EE_INTP_FH_COUNT = 0x01;        // written by the monitor (CMD_INTP_FH)
constexpr uint16_t EE_INTP_H_OSC = 0x02;           // written by the monitor (CMD_INTP_HOSC)
constexpr uint16_t EE_INTP_H_OUT_DRIVE = 0x03;     // high H.OUT +B, low H.DRIVE +B (CMD_INTP_HOUT/HDRIVE)
constexpr uint16_t EE_INTP_H_SIZE = 0x05;          // low H.SIZE, high byte not ours
constexpr uint16_t EE_INTP_V_PCC_H_CENTER = 0x06;  // high V.PCC, low H.CENTER
constexpr uint16_t EE_INTP_H_POSI = 0x07;
constexpr uint16_t EE_INTP_FV_COUNT = 0x08;
constexpr uint16_t EE_INTP_V_OSC = 0x09;  // low V.OSC, high byte not ours
constexpr uint16_t EE_INTP_V_SIZE = 0x0A;
constexpr uint16_t EE_INTP_V_LIN_V_POSI = 0x0B;  // high V.LIN(S), low V.POSI
constexpr uint16_t EE_INTP_DAF_GAIN = 0x0D;      // high H.DAF GAIN, low V.DAF GAIN

constexpr uint16_t ee_intp_word(int point, uint16_t word) {
  return static_cast<uint16_t>(EE_INTP_RECORD_WORDS * point + word);
}

// Flag words of the chosen final-tune setting.
constexpr uint16_t EE_FLAG_A = 0x40;
constexpr uint16_t EE_FLAG_B = 0x41;
// Marks written when the user presets are cancelled.
constexpr uint16_t EE_PRESET_MARK_A = 0x46;
constexpr uint16_t EE_PRESET_MARK_B = 0x47;

// Homes of the OTHER settings. The colour words hold the sub-contrast in
// the high byte and the same colour's low light in the low byte; G2 and
// ABL hold the 6550K value high and the 9300K value low.
constexpr uint16_t EE_COLOUR_R_9300K = 0x58;
constexpr uint16_t EE_COLOUR_G_9300K = 0x59;
constexpr uint16_t EE_COLOUR_B_9300K = 0x5A;
constexpr uint16_t EE_COLOUR_R_6550K = 0x5B;
constexpr uint16_t EE_COLOUR_G_6550K = 0x5C;
constexpr uint16_t EE_COLOUR_B_6550K = 0x5D;
constexpr uint16_t EE_CONTRAST_BRIGHTNESS = 0x61;  // high contrast, low brightness
// The low byte of the video level word is the 1.0 Vpp contrast factor
// n/255; its high byte belongs to something else and is carried over.
constexpr uint16_t EE_VIDEO_LEVEL = 0x67;
constexpr uint16_t EE_EHT_G1 = 0x68;  // high EHT, low G1
constexpr uint16_t EE_G2 = 0x69;
constexpr uint16_t EE_ABL = 0x6A;
constexpr uint16_t EE_V_PCC_BALANCE_CORNER = 0x7F;   // high balance, low corner
constexpr uint16_t EE_V_PCC_PARALLEL_CENTRE = 0x80;  // high parallel, low centre
constexpr uint16_t EE_V_PCC_TRAPEZOID = 0x81;        // low byte
constexpr uint16_t EE_DAF_POSI = 0x86;               // high H.DAF POSI, low V.DAF POSI

// DAF words of factory preset k (from 0), 8 words apart: high H.DAF POSI,
// low H.DAF GAIN; then high V.DAF POSI, low V.DAF GAIN.
constexpr uint16_t ee_preset_daf_h(int k) { return static_cast<uint16_t>(0x9E + 8 * k); }
constexpr uint16_t ee_preset_daf_v(int k) { return static_cast<uint16_t>(0x9F + 8 * k); }

// User preset area, set to 0xFFFF when the user presets are cleared.
constexpr uint16_t EE_USER_PRESET_FIRST = 0x100;
constexpr uint16_t EE_USER_PRESET_WORDS = 72;  // 0x100 to 0x147
