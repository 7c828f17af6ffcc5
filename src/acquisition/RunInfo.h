#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "acquisition/FrameEvents.h"

namespace sorvain {

// What a data file records about its run beyond the frame events.
struct RunInfo {
    std::string program = "Sorvain";
    std::string version;
    std::string firmware;
    std::string trimSource;              // "file", "eeprom" or "none"
    std::array<std::string, 4> chipIds;  // from the trim; empty when unknown
    // The channel map as its dialog shows it: channel, chip, LED of each row, numbered from 1.
    std::array<std::array<int, 3>, 2> mapRows{};
};

// "key: value" lines describing the run, the settings of its first frame and its start.
std::vector<std::string> RunInfoLines(const RunInfo& info, const FrameSettings& settings,
                                      std::chrono::system_clock::time_point start);

// ISO 8601 local time with milliseconds and the UTC offset, e.g. 2026-05-04T09:15:02.120+02:00.
std::string IsoTime(std::chrono::system_clock::time_point time);

}  // namespace sorvain
