#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/SeriesStatistics.h"
#include "python/GrowingBuffer.h"
#include "python/RegionCollector.h"

namespace sorvain::python {

// One chip's frame as it arrived, for the call's callback: where it went in the result.
struct ChipShot {
    int capture = 0;  // counts the captures of one call from 0
    int chip = 1;
    int width = 12;
    const int32_t* values = nullptr;  // width * width, row by row; valid during the callback
};

// Per-frame metadata as columns, one entry per capture and chip slot; a frame never taken
// keeps the fill values (not complete, no rows, NaN times and figures).
struct FrameColumns {
    GrowingBuffer<uint8_t> complete;
    GrowingBuffer<int32_t> rows;
    GrowingBuffer<double> wallTime;       // s since the epoch
    GrowingBuffer<double> monotonicTime;  // s
    GrowingBuffer<double> temperature;    // degrees Celsius
    GrowingBuffer<double> intTime;        // ms, the chip's channel
    GrowingBuffer<int64_t> sum;
    GrowingBuffer<double> average;  // the integer average; NaN for an incomplete frame
    GrowingBuffer<double> mean;     // NaN for an incomplete frame
    GrowingBuffer<int32_t> saturated;
    GrowingBuffer<int32_t> flagged;
};

// Everything one call took: the frames in place as (captures, chips, width, width).
struct CallFrames {
    std::vector<int> chips;  // the chip of each slot, ascending
    int width = 12;
    int captures = 0;  // captures begun
    int taken = 0;     // chip frames that arrived
    bool memoryShort = false;
    GrowingBuffer<int32_t> pixels;
    FrameColumns columns;
    std::optional<FrameSettings> settings;  // the first frame's
    std::vector<int64_t> seriesAverages;
    SeriesStatistics statistics;      // over the complete frames; a series' own once it ended
    std::vector<std::string> run;     // "key: value" provenance lines, as the data files give them
    std::vector<RegionLine> regions;  // while regions are in use
    std::vector<RegionFitLine> fits;  // of their points, when the call ended
    FitOptions fitOptions;            // what the fits were made of
};

// Puts each chip frame of one call straight into its place in the result as it arrives, with
// its metadata and its share of the statistics, and tells the module of it.
class FrameCollector : public FrameListener {
  public:
    // Starts a call whose frames are of this width, from the chips asked for (others that
    // deliver get slots of their own).
    void Reset(std::vector<int> chips, int width);

    void OnCaptureBegun(const CaptureBegun&) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

    // Hands over what the call took and starts afresh.
    CallFrames Take();

    std::function<void(const ChipShot&)> onFrame;
    // Called when memory for the frames ran out; the call should end.
    std::function<void()> onMemoryShort;

  private:
    size_t Slot(int chip);
    bool Grow(int captures, size_t chips);
    bool AddSlot(int chip);

    CallFrames m_taken;
};

}  // namespace sorvain::python
