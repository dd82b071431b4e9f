// Monitor command codes of the KQ5 chassis.
#pragma once
#include <cstdint>

// Gives the command byte that opens each readdata or writedata frame; commands_p4n.h defines many
// of the same names, so one source file cannot include both headers.
constexpr uint16_t CMD_INTP_FH = 0x01;
constexpr uint16_t CMD_INTP_HOSC = 0x02;
constexpr uint16_t CMD_INTP_HOUT = 0x03;
constexpr uint16_t CMD_INTP_HDRIVE = 0x04;
constexpr uint16_t CMD_DAC_WRITE = 0x10;
constexpr uint16_t CMD_EE_WRITE0 = 0x11;
constexpr uint16_t CMD_EE_WRITE1 = 0x12;
constexpr uint16_t CMD_PRESET_STORE = 0x18;
// At 128 or above, so writedata sends just F1 F1 and leaves out parameter and data.
constexpr uint16_t CMD_HOSC_FREERUN = 0xF1;
constexpr uint16_t CMD_DAC_READ = 0x50;
constexpr uint16_t CMD_EE_READ0 = 0x51;
constexpr uint16_t CMD_EE_READ1 = 0x52;
constexpr uint16_t CMD_MODE = 0x55;
constexpr uint16_t CMD_ID_POWER = 0x57;
constexpr uint16_t CMD_PRESET_POINT = 0x58;
constexpr uint16_t CMD_FH_COUNT = 0x59;
constexpr uint16_t CMD_FV_COUNT = 0x5A;
constexpr uint16_t CMD_HOSC_COUNT = 0x5B;
constexpr uint16_t CMD_SYNC_STATUS = 0x5C;
