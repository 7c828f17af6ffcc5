#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "output/OutputModule.h"
#include "output/PendingFile.h"
#include "output/RunRecord.h"

namespace sorvain {

// The corrected values of a run as one 16-bit grey TIFF hyperstack that ImageJ, Fiji, tifffile
// and libtiff open as they stand: chips as channels, captures as frames, every pixel of every
// page in one contiguous block, the run's circumstances in the image's Info and the page's
// label, the measured time between captures as the frame interval. Values outside 0..65535
// are clamped. Each frame's pixels are written once, at their place in the block, as the frame
// finishes; the end writes the text behind them and puts the file in place. Until then the
// partial file is a TIFF whose one directory describes the time points so far as a hyperstack,
// so that a killed run's frames open in ImageJ. Memory stays small whatever the run's length.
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
    // A page that shows a series' per-pixel averages over frames complete frames in place of
    // one frame ("Save Image" once a series ended), labelled so.
    void OnSeriesAverage(const ChipFrameValue& average, int frames);

  private:
    enum class Taken : uint8_t { No, Complete, Incomplete, Average };
    // What the text says of one page; small, as a long run has hundreds of thousands.
    struct Place {
        int64_t elapsedUs = 0;   // from the run's start to the frame's
        int32_t wallSkewMs = 0;  // of the wall clock against the steady one since the start
        uint8_t rows = 0;
        Taken taken = Taken::No;
        uint16_t saturated = 0;  // kept so that a run read back tells which frames had none
    };
    static_assert(sizeof(Place) == 16);

    // The page the frame went to; none when it was left out or the file failed.
    std::optional<uint32_t> Put(const ChipFrameValue& frame, Taken taken);
    bool MoveLiveDirectory(uint64_t end);
    bool Zero(uint64_t from, uint64_t to);
    std::string Label(uint32_t page) const;
    void PutInfo(const std::function<void(std::string_view)>& put) const;
    double MeasuredIntervalS() const;
    void Fail(const std::string& error);

    RunRecord m_run;
    PendingFile m_file;
    int m_width = 0;  // 0 until the first page
    uint64_t m_pageBytes = 0;
    std::vector<int> m_chips;            // the channels' chips, in order
    std::array<int, 5> m_slot{};         // each chip's channel from 1, 0 for none
    std::vector<Place> m_places;         // by page: time point by channel
    std::map<uint32_t, int> m_averaged;  // the pages that show averages: over how many frames
    int m_leftOut = 0;                   // frames of another size or chip than the stack's
    uint64_t m_end = 8;                  // of the time points begun so far
    uint64_t m_liveAt = 0;               // the partial file's directory, 0 before the first page
    uint64_t m_liveSize = 0;
    std::shared_ptr<const RegionSet> m_regions;  // listed in the Info text
    std::vector<std::filesystem::path> m_written;
};

}  // namespace sorvain
