#pragma once

#include <optional>
#include <string>

#include "acquisition/Region.h"
#include "acquisition/ShownFrames.h"

namespace sorvain {

// A chip's background from its frame of the last capture that ended whole, when complete: the
// frame the picture shows, or after a series the one under its average. time: when taken.
std::optional<RegionBackground> LastFrameBackground(const ShownFrames& shown, int chip,
                                                    const std::string& time);
// A chip's background from the exact per-pixel means of the last series that gave it a
// complete frame.
std::optional<RegionBackground> SeriesAverageBackground(const ShownFrames& shown, int chip,
                                                        const std::string& time);

}  // namespace sorvain
