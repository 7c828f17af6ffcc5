#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/RunInfo.h"
#include "protocol/MessageSink.h"

typedef struct tiff TIFF;

namespace sorvain {

// The corrected values of a run as one 16-bit grey TIFF, a page per chip frame in the order
// they arrived, each page on the disk as soon as its frame finished. Values outside 0..65535
// are clamped. Closing gives the first page the ImageJ description of the whole stack, chips
// as channels and captures as frames, with the run's circumstances.
class TiffStack : public FrameListener {
  public:
    explicit TiffStack(MessageSink& messages) : m_messages(messages) {}
    ~TiffStack() override { Close(); }
    TiffStack(const TiffStack&) = delete;
    TiffStack& operator=(const TiffStack&) = delete;

    // Reports and returns false when the file cannot be created.
    bool Open(const std::filesystem::path& path, bool replace, RunInfo info);
    void Close();
    bool IsOpen() const { return m_tiff != nullptr; }
    bool Failed() const { return m_failed; }

    void OnCaptureBegun(const CaptureBegun&) override { ++m_capture; }
    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnFrameBegun(const FrameBegun& event) override;
    void OnFrameFinished(const FrameFinished& event) override;

  private:
    std::vector<std::string> Metadata() const;
    void Fail(const std::string& text);
    void Describe();

    MessageSink& m_messages;
    TIFF* m_tiff = nullptr;
    std::filesystem::path m_path;
    RunInfo m_info;
    bool m_failed = false;
    int m_capture = 0;
    std::optional<EventTime> m_start;
    std::optional<FrameSettings> m_firstSettings;
    std::vector<std::pair<int, int>> m_pages;  // (capture, chip) of each page written
    std::string m_libraryError;                // libtiff's last complaint
};

}  // namespace sorvain
