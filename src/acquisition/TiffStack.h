#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/RunInfo.h"
#include "acquisition/RunRecord.h"
#include "protocol/MessageSink.h"

typedef struct tiff TIFF;

namespace sorvain {

// The corrected values of a run as one 16-bit grey TIFF, a page per chip frame in the order
// they arrived, each page on the disk as soon as its frame finished. Values outside 0..65535
// are clamped. Closing gives the first page the ImageJ description of the whole stack, chips
// as channels and captures as frames, with the run's circumstances.
class TiffStack : public FrameListener {
  public:
    // failures counts this output's failed creations and writes with the program's others.
    TiffStack(MessageSink& messages, int32_t& failures) : m_run(messages, failures) {}
    ~TiffStack() override { Close(); }
    TiffStack(const TiffStack&) = delete;
    TiffStack& operator=(const TiffStack&) = delete;

    // Reports and returns false when the file cannot be created.
    bool Open(const std::filesystem::path& path, bool replace, RunInfo info);
    void Close();
    bool IsOpen() const { return m_tiff != nullptr; }
    bool Failed() const { return m_run.Failed(); }

    void OnCaptureBegun(const CaptureBegun&) override { m_run.OnCaptureBegun(); }
    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnFrameBegun(const FrameBegun& event) override;
    void OnFrameFinished(const FrameFinished& event) override;

  private:
    void Describe();

    RunRecord m_run;
    TIFF* m_tiff = nullptr;
    std::filesystem::path m_path;
    std::vector<std::pair<int, int>> m_pages;  // (capture, chip) of each page written
    std::string m_libraryError;                // libtiff's last complaint
};

}  // namespace sorvain
