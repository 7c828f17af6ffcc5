#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/RegionStatistics.h"
#include "output/OutputModule.h"
#include "output/PendingFile.h"
#include "output/RunRecord.h"

namespace sorvain {

// The regions of interest of a run as CSV: the run's '#' lines and the regions', a column
// header, then one line per chip frame and region on that chip, on the disk as each frame
// finishes, with the figures the run's region statistics measured. A run with no regions in use
// writes no file.
class RegionsOutput : public OutputModule {
  public:
    RegionsOutput(MessageSink& messages, int32_t& failures) : m_run(messages, failures) {}

    bool Open(const OutputRun& run) override;
    void Close() override;
    std::vector<std::filesystem::path> Written() const override { return m_written; }

    void OnCaptureBegun(const CaptureBegun&) override { m_run.OnCaptureBegun(); }
    void OnSeriesBegun(const SeriesBegun& event) override { m_run.OnSeriesBegun(event); }
    void OnFrameBegun(const FrameBegun& event) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;

  private:
    void WriteHeader();

    RunRecord m_run;
    PendingFile m_file;
    std::shared_ptr<const RegionSet> m_set;
    std::shared_ptr<const RegionStatistics> m_statistics;
    bool m_headerWritten = false;
    std::vector<std::filesystem::path> m_written;
};

}  // namespace sorvain
