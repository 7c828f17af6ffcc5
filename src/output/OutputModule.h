#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/Region.h"
#include "acquisition/RegionFits.h"
#include "acquisition/RegionStatistics.h"
#include "output/RunInfo.h"
#include "protocol/MessageSink.h"

namespace sorvain {

// What an output is told when its run opens.
struct OutputRun {
    std::filesystem::path path;  // the file the user named
    bool series = false;         // a kinetic series: outputs that summarise one do so
    // An earlier file of this name may be replaced by the finished one; the window's numbered
    // names never replace.
    bool replace = true;
    RunInfo info;
    RunRequest request;
    FrameSettings settings;  // in force as the run opens, for a run that takes no frame
    EventTime start;
    // The regions of interest in use; none when empty.
    std::shared_ptr<const RegionSet> regions;
    // Their statistics, measured once per frame for every output before the outputs hear of
    // the frame; set whenever regions is.
    std::shared_ptr<const RegionStatistics> regionStatistics;
    // What the fits of the regions are made of.
    FitOptions fits;
};

// A data output: a frame listener for the length of one run, whose files are put in place when
// the run ends. A run that took no frame leaves an earlier file of the name as it was.
class OutputModule : public FrameListener {
  public:
    // False when the output cannot be made; the reason has been reported and counted.
    virtual bool Open(const OutputRun& run) = 0;
    virtual void Close() = 0;
    // The files a finished run put in place, for the front end to name.
    virtual std::vector<std::filesystem::path> Written() const = 0;
};

// One kind of data output, as every front end offers it: the command line as --OPTION FILE and
// --output ID=FILE, Python as the keyword OPTION (with '_' for '-') and outputs={ID: FILE}.
struct OutputKind {
    const char* id;      // "csv", "tiff", "regions": the name the Session opens it by
    const char* option;  // "csv", "tiff", "regions-csv"
    // What it needs the regions of interest for ("measure", "fit"), which must then be given;
    // null for an output that needs none.
    const char* needsRegionsTo;
    std::vector<std::string> extensions;  // the first is the one a new file gets
    const char* description;
    // The files a run with this destination writes, derived ones (a series' summary) included.
    std::vector<std::filesystem::path> (*files)(const std::filesystem::path& path, bool series);
    // Its file is laid out by seeking: a pipe or a terminal cannot take it.
    bool seeks;
    // failures counts the output's failed creations and writes with the program's others.
    std::unique_ptr<OutputModule> (*make)(MessageSink& messages, int32_t& failures);
};

// Every data output there is, in the order the window writes them.
const std::vector<OutputKind>& OutputKinds();
const OutputKind* FindOutputKind(std::string_view id);
// The kind a front end names by its option, with '-' or '_' between words.
const OutputKind* FindOutputOption(std::string_view option);

}  // namespace sorvain
