#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/RegionFits.h"
#include "cli/GridCommand.h"
#include "frontend/CommonOptions.h"
#include "output/OutputSet.h"

#include "protocol/SimulationControls.h"

namespace sorvain::cli {

// One settings action, run after start-up in command-line order.
struct Action {
    enum class Kind {
        IntTime,     // channel, text
        Binning,     // channel, value
        Gain,        // value 0 low, 1 high
        FrameSize,   // value 0 12x12, 1 24x24
        Channels,    // mask of the wanted channels
        Pipeline,    // value
        ChannelMap,  // rows and/or remap
        Display,     // key, value
        Contrast,    // value
        Temperature,
        AutoExposure,  // milliseconds unused; target in fraction
    };
    explicit Action(Kind k, int v = 0) : kind(k), value(v) {}

    Kind kind;
    int channel = 0;
    int value = 0;
    float milliseconds = 0.0f;  // integration time, already checked as its dialog checks it
    double fraction = 0.8;      // auto-exposure's target, of full scale
    std::string text;
    // Channel map: each row as channel, chip, LED numbered from 1.
    std::optional<std::array<std::array<int, 3>, 2>> mapRows;
    std::optional<bool> remap;
};

struct Options : CommonOptions {
    std::string replayFile;
    std::string recordFile;
    int timeoutMs = 264000;
    std::string device;   // path or serial number; empty: the first match
    SimFaults simFaults;  // with --simulate

    std::vector<std::string> args;  // the command line as given, the program's name left out
    std::string command;            // list, info, trim, capture, kinetic, analyse,
                                    // regions
    std::string analyseFile;        // the run file analyse reads
    // A run analysed from its replies recording: the lines its data files begin their
    // provenance with, and the instrument the recording names; empty otherwise.
    std::vector<std::string> origin;
    std::vector<std::string> recordedInstrument;
    int frames = 1;
    std::optional<int> kineticCount;
    std::optional<int> kineticIntervalMs;
    bool log = false;
    std::string saveImage;
    std::string regionsFile;  // regions of interest (JSON) in use for the run
    // The data outputs of the run, each by its registered id, in the order given.
    std::vector<OutputRequest> outputs;
    FitOptions fits;                  // of the fits output
    std::optional<GridCommand> grid;  // regions grid
    bool saveConfig = false;
    std::vector<Action> actions;
    // run PROTOCOL [--out DIR] [--yes]
    std::string protocolFile;
    std::string outDir;  // the run folder is made below it; empty: the working folder
    bool yes = false;    // every prompt step confirmed
};

struct ParseResult {
    std::optional<Options> options;
    std::string error;  // wrong usage
};

ParseResult ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace sorvain::cli
