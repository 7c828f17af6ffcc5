#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/SeriesStatistics.h"
#include "python/RegionCollector.h"

namespace sorvain::python {

// One chip's corrected frame as it arrived, with what the events said about it.
struct ChipShot {
    int capture = 0;  // counts the captures of one call from 0
    int chip = 1;
    int width = 12;
    std::vector<int32_t> values;  // width * width, row by row
    int64_t sum = 0;
    std::optional<int64_t> average;  // only a complete frame has one
    std::optional<double> mean;
    float temperature = 0.0f;
    bool complete = true;
    int saturated = 0;  // by the one pixel rule
    int flagged = 0;
    FrameSettings settings;
    EventTime time;
};

// Everything one call took.
struct CallFrames {
    std::vector<ChipShot> shots;
    int captures = 0;
    std::vector<int64_t> seriesAverages;
    SeriesStatistics statistics;      // over the complete frames; a series' own once it ended
    std::vector<std::string> run;     // "key: value" provenance lines, as the data files give them
    std::vector<RegionLine> regions;  // while regions are in use
};

// Keeps every chip frame of one call and tells the module as each arrives.
class FrameCollector : public FrameListener {
  public:
    void Reset();

    void OnCaptureBegun(const CaptureBegun&) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

    // Hands over what the call took and starts afresh.
    CallFrames Take();

    std::function<void(const ChipShot&)> onFrame;

  private:
    CallFrames m_taken;
};

}  // namespace sorvain::python
