#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/RegionStatistics.h"

namespace sorvain::python {

// One line of the regions CSV: a region's figures in one chip frame.
struct RegionLine {
    int frame = 0;  // the capture, from 1
    std::chrono::system_clock::time_point wall;
    int64_t elapsedMs = 0;
    int chip = 1;
    std::string region;
    RegionMeasure measure;
};

// The region statistics of one call's frames, line for line as the regions CSV has them.
class RegionCollector : public FrameListener {
  public:
    // Starts a call measuring set (none: nothing is measured) from start.
    void Begin(std::shared_ptr<const RegionSet> set, EventTime start);

    void OnCaptureBegun(const CaptureBegun&) override { ++m_capture; }
    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;

    // Hands over the call's lines and starts afresh.
    std::vector<RegionLine> Take();

  private:
    std::optional<RegionStatistics> m_statistics;
    EventTime m_start;
    int m_capture = 0;
    std::vector<RegionLine> m_lines;
};

}  // namespace sorvain::python
