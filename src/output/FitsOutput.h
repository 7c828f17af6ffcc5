#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "output/OutputModule.h"
#include "output/PendingFile.h"
#include "output/RunRecord.h"

namespace sorvain {

// The fits of a run's regions as CSV: the run's '#' lines, the regions' and the fits', a column
// header, then one line per region and model, written when the run ends from the points the
// run's region statistics kept. A run with no regions in use writes no file.
class FitsOutput : public OutputModule {
  public:
    FitsOutput(MessageSink& messages, int32_t& failures) : m_run(messages, failures) {}

    bool Open(const OutputRun& run) override;
    void Close() override;
    std::vector<std::filesystem::path> Written() const override { return m_written; }

    void OnCaptureBegun(const CaptureBegun&) override { m_run.OnCaptureBegun(); }
    void OnSeriesBegun(const SeriesBegun& event) override { m_run.OnSeriesBegun(event); }
    void OnFrameBegun(const FrameBegun& event) override { m_run.OnFrameBegun(event); }
    void OnFrameFinished(const ChipFrameValue& frame) override;

  private:
    std::string Text() const;

    RunRecord m_run;
    PendingFile m_file;
    std::shared_ptr<const RegionSet> m_set;
    std::shared_ptr<const RegionStatistics> m_statistics;
    FitOptions m_options;
    std::vector<std::filesystem::path> m_written;
};

}  // namespace sorvain
