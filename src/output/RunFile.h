#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/ChipFrameValue.h"
#include "output/RunInfo.h"

namespace sorvain {

// One chip frame of a run read back, with the capture it belongs to (from 1).
struct RecordedFrame {
    int capture = 1;
    ChipFrameValue value;
};

// A run read back from a data file Sorvain wrote: what its header says of the run, and every
// chip frame the file keeps, in the order they were taken. Times are the file's, to the
// millisecond; the monotonic clock of the run starts at the epoch of steady_clock.
struct RecordedRun {
    std::filesystem::path path;
    std::string sha256;  // of the file read
    std::string kind;    // "CSV" or "TIFF"
    RunInfo info;        // the run's own provenance, as its header gives it
    RunRequest request;
    FrameSettings settings;  // of its first frame
    EventTime start;
    bool series = false;  // a kinetic series
    int captures = 0;     // captures begun, a frame or not
    std::vector<RecordedFrame> frames;
};

struct RunRead {
    std::optional<RecordedRun> run;
    std::string error;  // why the file was refused, naming it
};

// A run file is read whole into memory: beyond these it is refused rather than half read.
inline constexpr uintmax_t kMaxRunFileBytes = uintmax_t{256} << 20;
inline constexpr size_t kMaxRunFrames = 100000;

// Reads a CSV (--csv, "Data files") or TIFF stack (--tiff) that Sorvain wrote. A file that is
// not a regular file, too large, or not such a file whole is refused with the reason.
RunRead ReadRunFile(const std::filesystem::path& path);

// The same for bytes already read, named path in messages.
RunRead ReadRunBytes(const std::string& bytes, const std::filesystem::path& path);

}  // namespace sorvain
