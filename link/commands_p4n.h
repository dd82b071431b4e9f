// Monitor command codes of the P4N series.
#pragma once
#include <cstdint>

// Gives the command byte that opens each frame; some names carry other values than in
// commands_kq5.h, so the header must match the monitor.
constexpr uint16_t CMD_DAC_WRITE = 0x10;
constexpr uint16_t CMD_EE_WRITE0 = 0x11;
constexpr uint16_t CMD_EE_WRITE1 = 0x12;
constexpr uint16_t CMD_EE_WRITE2 = 0x13;
constexpr uint16_t CMD_KEY_PUSH = 0x16;
constexpr uint16_t CMD_PRESET_STORE = 0x17;
constexpr uint16_t CMD_DAC_READ = 0x50;
constexpr uint16_t CMD_EE_READ0 = 0x51;
constexpr uint16_t CMD_EE_READ1 = 0x52;
constexpr uint16_t CMD_EE_READ2 = 0x53;
constexpr uint16_t CMD_MODE = 0x55;
constexpr uint16_t CMD_ID_POWER = 0x56;
constexpr uint16_t CMD_PRESET_POINT = 0x57;
constexpr uint16_t CMD_FH_COUNT = 0x58;
// 0x59 is CMD_FH_COUNT on the KQ5, so a mix-up reads another count.
constexpr uint16_t CMD_FV_COUNT = 0x59;
constexpr uint16_t CMD_SYNC_STATUS = 0x5A;
