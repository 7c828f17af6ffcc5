#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/FrameSettings.h"

namespace sorvain {

// What a data file records about its run beyond the frame events: where the data came from.
struct RunInfo {
    std::string program = "Sorvain";
    std::string version;
    // A re-analysis: "analysed from FILE (SHA-256 HEX)" of the file it read, then that file's own
    // such lines, or the "original program: ..." of the run it recorded. Empty for a live run.
    std::vector<std::string> origin;
    // "key: value" lines of the instrument end: real or simulated, with seed and faults.
    std::vector<std::string> instrument;
    std::string serial;      // of the interface opened; empty when unknown
    std::string devicePath;  // empty when none was opened
    std::string firmware;
    std::string trimSource;              // "file", "eeprom" or "none"
    std::string trimFile;                // the trim file read, when the source is "file"
    std::string trimSha256;              // of that file
    std::array<std::string, 4> chipIds;  // from the trim; empty when unknown
    // The channel map as its dialog shows it: channel, chip, LED of each row, numbered from 1.
    std::array<std::array<int, 3>, 2> mapRows{};
};

// How the run was asked for: a series' count and interval, or a number of captures.
struct RunRequest {
    std::optional<int32_t> count;
    std::optional<int32_t> intervalMs;
};

// "key: value" lines describing the run, the settings of its first frame and its start.
std::vector<std::string> RunInfoLines(const RunInfo& info, const RunRequest& request,
                                      const FrameSettings& settings,
                                      std::chrono::system_clock::time_point start);

// ISO 8601 local time with milliseconds and the UTC offset, e.g. 2026-05-04T09:15:02.120+02:00.
std::string IsoTime(std::chrono::system_clock::time_point time);

}  // namespace sorvain
