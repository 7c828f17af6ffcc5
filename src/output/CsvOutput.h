#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/SeriesStatistics.h"
#include "output/OutputModule.h"
#include "output/PendingFile.h"
#include "output/RunRecord.h"

namespace sorvain {

// The frames of a run as CSV: '#' lines with the run's circumstances, a column header, then one
// line per chip frame, on the disk as each frame finishes, and closing '#' lines. A series also
// gets the per-pixel summary of its complete frames beside it.
class CsvOutput : public OutputModule {
  public:
    CsvOutput(MessageSink& messages, int32_t& failures) : m_run(messages, failures) {}

    bool Open(const OutputRun& run) override;
    void Close() override;
    std::vector<std::filesystem::path> Written() const override { return m_written; }

    void OnCaptureBegun(const CaptureBegun&) override;
    void OnCaptureFinished(const CaptureFinished&) override;
    void OnSeriesBegun(const SeriesBegun& event) override { m_run.OnSeriesBegun(event); }
    void OnFrameBegun(const FrameBegun& event) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  private:
    // A failed write gives the summary up too: it would describe a file that is not there.
    bool Write(const std::string& text);
    void WriteHeader(int width);

    RunRecord m_run;
    PendingFile m_file;
    PendingFile m_summary;
    bool m_series = false;
    bool m_replace = true;
    std::array<bool, 4> m_takenThisCapture{};
    int m_width = 12;  // of the frames the header names
    bool m_headerWritten = false;
    bool m_summaryReady = false;
    std::vector<std::filesystem::path> m_written;
};

// The column header line of frames of width, its line end included.
std::string CsvColumnHeader(int width);

// The summary beside a CSV file: its name without ".csv", then "_summary.csv".
std::filesystem::path SummaryPathFor(const std::filesystem::path& csv);

// The summary's text: '#' lines, then chip, row, col, frames, mean and sample SD of each pixel.
std::string SummaryText(const SeriesStatistics& statistics,
                        const std::vector<std::string>& comments);

}  // namespace sorvain
