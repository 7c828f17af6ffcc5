#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/SeriesStatistics.h"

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

// Keeps every chip frame of one call and tells the module as each arrives.
class FrameCollector : public FrameListener {
  public:
    void Reset();

    void OnCaptureBegun(const CaptureBegun&) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

    const std::vector<ChipShot>& Shots() const { return m_shots; }
    int Captures() const { return m_captures; }
    const std::vector<int64_t>& SeriesAverages() const { return m_seriesAverages; }
    // Over the complete frames of the call; a series' own once it ended.
    const SeriesStatistics& Statistics() const { return m_statistics; }

    std::function<void(const ChipShot&)> onFrame;

  private:
    std::vector<ChipShot> m_shots;
    std::vector<int64_t> m_seriesAverages;
    int m_captures = 0;
    SeriesStatistics m_statistics;
};

}  // namespace sorvain::python
