#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "output/OutputModule.h"
#include "output/PendingFile.h"
#include "output/RunRecord.h"

namespace sorvain {

// The corrected values of a run as one 16-bit grey TIFF hyperstack that ImageJ, Fiji, tifffile
// and libtiff open as they stand: chips as channels, captures as frames, every pixel of every
// page in one contiguous block, the run's circumstances in the image's Info and the page's
// label. Values outside 0..65535 are clamped. While the run goes on, each finished frame is on
// the disk in FILE.partial (a TIFF of the pages in the order they came); the end lays them out
// as time points by chips, a page never taken blank and labelled so, and puts the file in place.
class TiffOutput : public OutputModule {
  public:
    TiffOutput(MessageSink& messages, int32_t& failures) : m_run(messages, failures) {}

    bool Open(const OutputRun& run) override;
    void Close() override;
    std::vector<std::filesystem::path> Written() const override { return m_written; }

    void OnCaptureBegun(const CaptureBegun&) override { m_run.OnCaptureBegun(); }
    void OnSeriesBegun(const SeriesBegun& event) override { m_run.OnSeriesBegun(event); }
    void OnFrameBegun(const FrameBegun& event) override { m_run.OnFrameBegun(event); }
    void OnFrameFinished(const ChipFrameValue& frame) override;

  private:
    struct Page {
        int capture = 0;
        int chip = 1;
        int rows = 0;
        bool complete = false;
        uint64_t offset = 0;  // of its pixels in the partial file
        std::chrono::system_clock::time_point wall;
        int64_t elapsedMs = 0;
        int saturated = 0;
        int flagged = 0;
    };

    bool WriteStack();
    void Fail(const std::string& error);

    RunRecord m_run;
    PendingFile m_pages;
    int m_width = 0;
    uint64_t m_end = 8;        // where the next page goes in the partial file
    uint64_t m_nextField = 4;  // the field that is to point at the next page's directory
    std::vector<Page> m_taken;
    bool m_replace = true;
    std::shared_ptr<const RegionSet> m_regions;  // listed in the Info text
    std::vector<std::filesystem::path> m_written;
};

}  // namespace sorvain
