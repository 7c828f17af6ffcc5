#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "acquisition/ChipFrame.h"

namespace sorvain {

// When something happened: the local wall clock for people, a monotonic clock for intervals.
struct EventTime {
    std::chrono::system_clock::time_point wall;
    std::chrono::steady_clock::time_point monotonic;
};

// The settings a frame was taken with, read when its first row arrived.
struct FrameSettings {
    int chipsInstalled = 1;
    std::array<float, 4> intTime{};  // ms, per channel
    int32_t lowGain = 1;
    int32_t frameSizeRadio = 0;
    std::array<int32_t, 4> binning{};
    float temperature = 0.0f;  // the last sensor temperature, degrees Celsius
    int32_t seriesFrame = 0;   // captures so far in the running series; 0 outside a series
    bool seriesRunning = false;
    bool remap = false;
};

struct FrameBegun {
    int chip = 1;  // 1..4
    int width = 12;
    const FrameSettings& settings;
    EventTime time;
};

// A pixel's raw high byte at the top of its range: the coarse reading can go no higher.
inline constexpr int kRawHighFullScale = 255;

struct RowEvent {
    int chip = 1;
    int row = 0;
    int width = 12;
    bool lastRow = false;
    bool frameStart = false;          // the first row of the chip's frame to arrive
    std::span<const uint8_t> raw;     // width (lb, hb) pairs
    std::span<const int32_t> values;  // width corrected values
    std::span<const int32_t> codes;   // width consistency codes
    int64_t frameSum = 0;             // running sum of the chip's frame, this row included
    const FrameSettings& settings;
    uint64_t sequence = 0;  // counts rows, so listeners can share work per row

    // Pixels of the row whose raw high byte is at full scale.
    int Saturated() const {
        int n = 0;
        for (size_t i = 1; i < raw.size(); i += 2)
            n += raw[i] == kRawHighFullScale ? 1 : 0;
        return n;
    }
    // Pixels of the row with a non-zero consistency code.
    int Flagged() const {
        int n = 0;
        for (int32_t code : codes)
            n += code != 0 ? 1 : 0;
        return n;
    }
};

struct FrameFinished {
    int chip = 1;
    int width = 12;
    const ChipFrame& frame;  // rows 0..width-1 hold the corrected values
    int64_t sum = 0;
    int64_t average = 0;  // sum / (width * width)
    bool complete = true;
    int rows = 0;  // rows that arrived
    const FrameSettings& settings;
    EventTime time;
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
    // Rows 0..width-1 of each chip's store hold its per-pixel averages.
    const std::array<ChipFrame, 4>& averages;
    std::array<int64_t, 4> frameAverages{};
};

// An output of the frame assembly: a new output is one more listener.
class FrameListener {
  public:
    virtual ~FrameListener() = default;
    virtual void OnCaptureBegun(const CaptureBegun&) {}
    virtual void OnFrameBegun(const FrameBegun&) {}
    virtual void OnRow(const RowEvent&) {}
    virtual void OnFrameFinished(const FrameFinished&) {}
    virtual void OnChipRequested(const ChipRequested&) {}
    virtual void OnCaptureFinished(const CaptureFinished&) {}
    virtual void OnSeriesBegun(const SeriesBegun&) {}
    virtual void OnSeriesFinished(const SeriesFinished&) {}
};

}  // namespace sorvain
