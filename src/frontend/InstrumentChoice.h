#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "protocol/SimulationControls.h"
#include "protocol/Transport.h"

namespace sorvain {

// Which instrument a front end talks to: the simulated one, a replay file, or the real one.
struct InstrumentChoice {
    std::optional<int> simulateChips;
    uint32_t simSeed = 1;
    SimFaults simFaults;
    bool realTime = false;   // simulated exchanges take as long as the instrument's would
    std::string replayFile;  // reply lines for a scripted instrument
};

// Null with error set when the choice cannot be made (an unreadable replay file).
std::unique_ptr<Transport> MakeTransport(const InstrumentChoice& choice, std::string& error);

// The folder of the running program, where a portable install keeps Config.json.
std::filesystem::path ExecutableFolder();

}  // namespace sorvain
