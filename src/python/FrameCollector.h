#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "acquisition/FrameEvents.h"

namespace sorvain::python {

// One chip's corrected frame as it arrived, with what the events said about it.
struct ChipShot {
    int capture = 0;  // counts the captures of one call from 0
    int chip = 1;
    int width = 12;
    std::vector<int32_t> values;  // width * width, row by row
    int64_t sum = 0;
    int64_t average = 0;
    float temperature = 0.0f;
    bool complete = true;
    int saturated = 0;     // pixels whose coarse reading is at full scale
    int inconsistent = 0;  // pixels whose fine reading disagrees with the coarse one
    FrameSettings settings;
    EventTime time;
};

// Keeps every chip frame of one call and tells the module as each arrives.
class FrameCollector : public FrameListener {
  public:
    void Reset();

    void OnCaptureBegun(const CaptureBegun&) override;
    void OnFrameBegun(const FrameBegun& event) override;
    void OnRow(const RowEvent& event) override;
    void OnFrameFinished(const FrameFinished& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

    const std::vector<ChipShot>& Shots() const { return m_shots; }
    int Captures() const { return m_captures; }
    const std::vector<int64_t>& SeriesAverages() const { return m_seriesAverages; }

    std::function<void(const ChipShot&)> onFrame;

  private:
    std::vector<ChipShot> m_shots;
    std::vector<int64_t> m_seriesAverages;
    int m_captures = 0;
    int m_saturated = 0;
    int m_inconsistent = 0;
};

}  // namespace sorvain::python
