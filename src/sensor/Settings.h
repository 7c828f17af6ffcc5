#pragma once

#include <array>
#include <cstdint>

#include "sensor/DisplayOptions.h"

namespace sorvain {

// Every setting the program keeps in Config.json, with the value a fresh install starts with.
// Per-channel arrays are indexed by channel - 1. The settings table says how each is stored,
// checked and loaded.
struct Settings {
    std::array<float, 4> g_fIntTime{1.0f, 1.0f, 1.0f, 1.0f};  // ms
    int32_t g_bLowGain = 1;                                   // the one gain encoding
    int32_t g_nFrameSize = 0;                                 // 0: 12x12, 1: 24x24
    std::array<int32_t, 4> g_nTxBin{15, 15, 15, 15};
    std::array<int32_t, 4> g_bChanSelected{1, 0, 0, 0};
    bool m_bPipeMode = false;
    int32_t g_nKineticMaxCount = 10;
    int32_t g_nKineticInterval = 1;  // s
    int32_t g_nChipsInstalled = 4;
    int32_t m_nContrastPos = 0;
    DisplayOptions m_options;

    // The gain radio: 0 "Low gain", 1 "High gain".
    int32_t GainRadio() const { return g_bLowGain != 0 ? 0 : 1; }

    friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace sorvain
