#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "acquisition/CsvSummary.h"
#include "acquisition/FrameEvents.h"
#include "acquisition/RunInfo.h"
#include "acquisition/RunRecord.h"
#include "protocol/MessageSink.h"

namespace sorvain {

// The frames of a run as CSV: '#' comment lines with the run's circumstances, a column header,
// then one line per chip frame, flushed as each frame finishes so that a run cut short keeps its
// finished frames. With a summary path, the end of a series also writes the per-pixel means and
// standard deviations of its complete frames there.
class CsvFrameFile : public FrameListener {
  public:
    // failures counts this output's failed creations and writes with the program's others.
    CsvFrameFile(MessageSink& messages, int32_t& failures) : m_run(messages, failures) {}
    ~CsvFrameFile() override { Close(); }
    CsvFrameFile(const CsvFrameFile&) = delete;
    CsvFrameFile& operator=(const CsvFrameFile&) = delete;

    // Reports and returns false when the file cannot be created.
    bool Open(const std::filesystem::path& path, bool replace, RunInfo info,
              std::filesystem::path summaryPath = {});
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    // True once any file of this output could not be created or written.
    bool Failed() const { return m_run.Failed(); }

    void OnCaptureBegun(const CaptureBegun&) override { m_run.OnCaptureBegun(); }
    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnFrameBegun(const FrameBegun& event) override;
    void OnRow(const RowEvent& event) override;
    void OnFrameFinished(const FrameFinished& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  private:
    struct Counts {
        int saturated = 0;
        int flagged = 0;
        int clamped = 0;
        std::chrono::system_clock::time_point wall;
        std::chrono::steady_clock::time_point monotonic;
    };

    bool Write(const std::string& text);
    void WriteSummary();

    RunRecord m_run;
    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    std::filesystem::path m_summaryPath;
    bool m_replace = false;
    bool m_headerWritten = false;
    std::array<Counts, 4> m_counts{};
    CsvSummary m_summary;
};

// The summary beside a CSV file: its name without ".csv", then "_summary.csv".
std::filesystem::path SummaryPathFor(const std::filesystem::path& csv);

}  // namespace sorvain
