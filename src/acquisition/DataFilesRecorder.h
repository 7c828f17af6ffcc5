#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "acquisition/CsvFrameFile.h"
#include "acquisition/FrameEvents.h"
#include "acquisition/LocalTime.h"
#include "acquisition/RunInfo.h"
#include "acquisition/TiffStack.h"
#include "protocol/MessageSink.h"

namespace sorvain {

// "Data files": while on, every capture outside a series and every series gets its own CSV
// and TIFF (and a series its summary) in one folder, named FrameData_ and a time stamp.
class DataFilesRecorder : public FrameListener {
  public:
    // failures counts the files that could not be created or written whole.
    DataFilesRecorder(MessageSink& messages, int32_t& failures, std::filesystem::path folder,
                      std::function<LocalTime()> clock, std::function<RunInfo()> info)
        : m_messages(messages),
          m_failures(failures),
          m_csv(messages, failures),
          m_tiff(messages, failures),
          m_folder(std::move(folder)),
          m_clock(std::move(clock)),
          m_info(std::move(info)) {}

    // Turning it off closes the files of a run in progress.
    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }
    const std::filesystem::path& Folder() const { return m_folder; }

    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnFrameBegun(const FrameBegun& event) override;
    void OnRow(const RowEvent& event) override;
    void OnFrameFinished(const FrameFinished& event) override;
    void OnCaptureFinished(const CaptureFinished& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  private:
    void OpenFiles(bool series);
    void CloseFiles();

    MessageSink& m_messages;
    int32_t& m_failures;
    CsvFrameFile m_csv;
    TiffStack m_tiff;
    std::filesystem::path m_folder;
    std::function<LocalTime()> m_clock;
    std::function<RunInfo()> m_info;
    bool m_enabled = false;
    bool m_inSeries = false;
};

}  // namespace sorvain
