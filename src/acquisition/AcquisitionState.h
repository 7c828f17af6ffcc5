#pragma once

#include <array>
#include <cstdint>

#include "acquisition/ChipFrame.h"
#include "acquisition/ChipImage.h"
#include "acquisition/DataFile.h"

namespace sorvain {

// The frame store, the state of the capture now running, and the series and log files.
struct AcquisitionState {
    CellSizes g_CellSizes;  // g_nCellSize24, g_nCellSize12
    std::array<ChipFrame, 4> g_FrameData{};
    // Running sum per chip, indexed by the chip number 1..4 (slot 0 is unused).
    std::array<int64_t, 5> g_FrameSum{};
    int32_t g_nFrameWidth = 0;
    int32_t g_nCaptureChip = 0;
    bool g_bCaptureStarted = false;
    bool g_bImageReady = false;
    int32_t g_nKineticFrames = 0;
    // Per-pixel sums of a series' complete frames, and how many there were, per chip.
    std::array<std::array<std::array<int64_t, kFrameColumns>, kFrameColumns>, 4> g_KineticSums{};
    std::array<int32_t, 4> g_nKineticComplete{};
    // Counted for whoever must tell a clean run from one that was not.
    int32_t g_nIncompleteFrames = 0;
    int32_t g_nWriteFailures = 0;
    bool g_bKineticRunning = false;
    DataFile g_KineticFile;
    DataFile g_LogFile;
    bool g_bLogActive = false;
};

}  // namespace sorvain
