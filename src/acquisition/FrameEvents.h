#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "acquisition/ChipFrame.h"
#include "acquisition/ChipFrameValue.h"
#include "acquisition/FrameSettings.h"
#include "acquisition/SeriesStatistics.h"

namespace sorvain {

struct FrameBegun {
    int chip = 1;  // 1..4
    int width = 12;
    const FrameSettings& settings;
    EventTime time;
};

struct RowEvent {
    int chip = 1;
    int row = 0;
    int width = 12;
    bool lastRow = false;
    bool frameComplete = false;       // on the last row: every row of the frame arrived in order
    bool frameStart = false;          // the first row of the chip's frame to arrive
    std::span<const uint8_t> raw;     // width (lb, hb) pairs
    std::span<const int32_t> values;  // width corrected values
    std::span<const int32_t> codes;   // width consistency codes
    int64_t frameSum = 0;             // running sum of the chip's frame, this row included
    const FrameSettings& settings;
    uint64_t sequence = 0;  // counts rows, so listeners can share work per row
};

struct CaptureBegun {
    int chipsInstalled = 1;
};

// A chip's frame is about to be asked for; its rows follow after the integration time.
struct ChipRequested {
    int chip = 1;  // 1..4
    int chips = 1;
    float intTimeMs = 0.0f;
};

struct CaptureFinished {
    bool allChipsAnswered = false;  // false when an exchange ended before its frame's last row
};

struct SeriesBegun {
    int32_t intervalMs = 0;
    int32_t maxCount = 0;
    EventTime time;
};

struct SeriesFinished {
    int chips = 0;
    int width = 12;
    int32_t frames = 0;  // captures the series took
    // Each chip's per-pixel averages, as the text prints them (rows and columns 0..width-1).
    const std::array<PixelGrid<int32_t>, 4>& averages;
    std::array<int64_t, 4> frameAverages{};
    // The series' complete frames, with their exact means and spreads.
    const SeriesStatistics& statistics;
};

// An output of the frame assembly: a new output is one more listener.
class FrameListener {
  public:
    virtual ~FrameListener() = default;
    virtual void OnCaptureBegun(const CaptureBegun&) {}
    virtual void OnFrameBegun(const FrameBegun&) {}
    virtual void OnRow(const RowEvent&) {}
    virtual void OnFrameFinished(const ChipFrameValue&) {}
    virtual void OnChipRequested(const ChipRequested&) {}
    virtual void OnCaptureFinished(const CaptureFinished&) {}
    virtual void OnSeriesBegun(const SeriesBegun&) {}
    virtual void OnSeriesFinished(const SeriesFinished&) {}
};

}  // namespace sorvain
