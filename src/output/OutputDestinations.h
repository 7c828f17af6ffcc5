#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "output/OutputSet.h"

namespace sorvain {

// A file a run writes besides its data outputs (a saved image, a recording), by what asks for it.
struct OtherDestination {
    std::string what;
    std::filesystem::path path;
};

// Why a file cannot be written at path, found before a run: a directory, a missing or unwritable
// folder, or, for a format laid out by seeking, a target that cannot seek. Empty when it can be.
std::string DestinationProblem(const std::filesystem::path& path, bool seeks);

// The same for every output of a run, and two of them, or one of them and another file the run
// writes, on one file (a series' summary included): the first problem found, empty when there is
// none. The other files are checked for sharing only: they report their own failures. A device
// or FIFO named twice is no conflict: nothing is put in place over it.
std::string CheckDestinations(const std::vector<OutputRequest>& requests, bool series,
                              const std::vector<OtherDestination>& others = {});

}  // namespace sorvain
