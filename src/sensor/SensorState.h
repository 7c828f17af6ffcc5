#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "calibration/EepromBlocks.h"
#include "calibration/TrimStore.h"
#include "sensor/Settings.h"

namespace sorvain {

// The settings and the run-time values of the instrument and its calibration.
struct SensorState : Settings {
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
