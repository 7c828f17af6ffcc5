#pragma once

#include <optional>
#include <string>
#include <vector>

#include "acquisition/Region.h"
#include "acquisition/RegionGrid.h"

namespace sorvain::cli {

// `regions grid`: a regions file of one grid of regions, made without an instrument.
struct GridCommand {
    RegionGrid grid;
    int frameSize = 12;
    int f0Frames = kDefaultF0Frames;
    std::string out;
};

// The options after "regions grid", args[from] on; empty with error set on wrong usage.
std::optional<GridCommand> ParseGridCommand(const std::vector<std::string>& args, size_t from,
                                            std::string& error);

// Writes the regions file: 0, 2 for a grid that cannot be laid, 3 when the file is not written.
int RunGridCommand(const GridCommand& command);

}  // namespace sorvain::cli
