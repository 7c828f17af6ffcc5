#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/RegionFits.h"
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

// One line of the fits CSV: a model fitted to a region's points.
struct RegionFitLine {
    std::string region;
    int chip = 1;
    FitResult result;
};

// The region statistics of one call's frames, line for line as the regions CSV has them, as the
// session's statistics measured them.
class RegionCollector : public FrameListener {
  public:
    // Starts a call that reads statistics (none: nothing is measured) from start.
    void Begin(std::shared_ptr<const RegionStatistics> statistics, EventTime start);

    void OnCaptureBegun(const CaptureBegun&) override { ++m_capture; }
    void OnFrameFinished(const ChipFrameValue& frame) override;

    // The fits of the call's points, as the fits CSV of the same run has them.
    std::vector<RegionFitLine> Fits(const FitOptions& options) const;
    // Hands over the call's lines and starts afresh.
    std::vector<RegionLine> Take();

  private:
    std::shared_ptr<const RegionStatistics> m_statistics;
    EventTime m_start;
    int m_capture = 0;
    std::vector<RegionLine> m_lines;
};

}  // namespace sorvain::python
