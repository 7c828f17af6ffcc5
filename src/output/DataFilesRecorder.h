#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/LocalTime.h"
#include "output/OutputSet.h"
#include "protocol/MessageSink.h"

namespace sorvain {

// "Data files": while on, every capture outside a series and every series gets its own file of
// every data output (and a series the CSV's summary) in one folder, named FrameData_ and a time
// stamp.
class DataFilesRecorder : public FrameListener {
  public:
    // failures counts the files that could not be created or written whole; run gives the
    // circumstances of a run opening now.
    DataFilesRecorder(MessageSink& messages, int32_t& failures, std::filesystem::path folder,
                      std::function<LocalTime()> clock, std::function<OutputRun()> run)
        : m_messages(messages),
          m_failures(failures),
          m_outputs(messages, failures),
          m_folder(std::move(folder)),
          m_clock(std::move(clock)),
          m_run(std::move(run)) {}

    // Turning it off puts the files of a run in progress in place.
    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }
    const std::filesystem::path& Folder() const { return m_folder; }
    // The files the last run that ended put in place.
    const std::vector<std::filesystem::path>& Written() const { return m_outputs.Written(); }

    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnFrameBegun(const FrameBegun& event) override { m_outputs.OnFrameBegun(event); }
    void OnRow(const RowEvent& event) override { m_outputs.OnRow(event); }
    void OnFrameFinished(const ChipFrameValue& frame) override { m_outputs.OnFrameFinished(frame); }
    void OnCaptureFinished(const CaptureFinished& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  private:
    void OpenFiles(bool series);

    MessageSink& m_messages;
    int32_t& m_failures;
    OutputSet m_outputs;
    std::filesystem::path m_folder;
    std::function<LocalTime()> m_clock;
    std::function<OutputRun()> m_run;
    bool m_enabled = false;
    bool m_inSeries = false;
};

}  // namespace sorvain
