#pragma once

namespace sorvain {

// The settings kept in Config.json, with the values the program starts with.
// Flags are ints holding 0 or 1; per-channel arrays are indexed by channel - 1.
struct ConfigValues {
    float g_fIntTime[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // ms
    int g_bLowGain = 1;
    int g_nFrameSize = 0;  // 0 = 12x12, 1 = 24x24
    int g_nTxBin[4] = {15, 15, 15, 15};
    int g_bChanSelected[4] = {1, 0, 0, 0};
    int m_bPipeMode = 0;
    int g_nKineticMaxCount = 10;
    int g_nKineticInterval = 1;  // s
    int g_nChipsInstalled = 4;
    int m_nContrastPos = 0;
    int m_bVFlip[4] = {0, 0, 0, 0};
    int m_bShowRowNum = 1;
    int m_bShowTimeStamp = 1;
    int m_bShowCaptureSetting = 1;
    int m_bShowFrameAverage = 1;
    int m_bAddComma = 0;

    bool operator==(const ConfigValues&) const = default;
};

// Ranges the rest of the program relies on; a loaded value is clamped into them.
inline constexpr int kChipsMin = 1, kChipsMax = 4;
inline constexpr int kContrastPosMin = 0, kContrastPosMax = 100;
inline constexpr int kTxBinMin = 0, kTxBinMax = 15;
inline constexpr int kFrameSizeMin = 0, kFrameSizeMax = 1;
inline constexpr int kKineticIntervalMin = 1, kKineticIntervalMax = 1000;
inline constexpr int kKineticCountMin = 2, kKineticCountMax = 5000;

}  // namespace sorvain
