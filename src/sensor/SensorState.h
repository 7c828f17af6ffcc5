#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "calibration/EepromBlocks.h"
#include "calibration/TrimStore.h"

namespace sorvain {

// Sensor settings and the run-time values of the instrument and its calibration; per-channel
// arrays are indexed by channel - 1.
struct SensorState {
    std::array<float, 4> g_fIntTime{1.0f, 1.0f, 1.0f, 1.0f};  // ms
    std::array<int32_t, 4> g_nTxBin{15, 15, 15, 15};
    int32_t g_bLowGain = 1;
    int32_t g_nFrameSize = 0;  // 0: 12x12, 1: 24x24
    std::array<int32_t, 4> g_bChanSelected{1, 0, 0, 0};
    int32_t g_nChipsInstalled = 4;
    int32_t g_nKineticMaxCount = 10;
    int32_t g_nKineticInterval = 1;  // s
    int32_t g_nContrastDivisor = 16;

    int32_t g_bPowerOn = 1;
    int32_t g_bChannelRemap = 0;
    float g_fTempRaw = 0.0f;
    float g_fSensorTemp = 0.0f;
    CTrimStore* g_pTrimStore = nullptr;  // null until start-up publishes the store
    int32_t g_bTrimFileLoaded = 0;
    std::string g_strChipId;
    EepromBlocks g_EepromBlocks{};

    // Chip loops never run past the four chip records, whatever the count says.
    int ChipLoopCount() const { return g_nChipsInstalled < 0 ? 0 : std::min(g_nChipsInstalled, 4); }
};

}  // namespace sorvain
