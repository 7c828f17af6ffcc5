/*
 * Makes the transport for the chosen instrument and finds the folder of the running program.
 */
#include "frontend/InstrumentChoice.h"

#include <memory>

#include "protocol/ReplyScript.h"
#include "protocol/ScriptedTransport.h"
#include "protocol/hid/HidapiTransport.h"
#include "sim/SimulatedInstrument.h"

namespace sorvain {

std::unique_ptr<Transport> MakeTransport(const InstrumentChoice& choice, std::string& error) {
    // Simulation is tested first, so it wins over a replay file given as well.
    if (choice.simulateChips) {
        SimConfig config;
        config.chips = *choice.simulateChips;
        config.seed = choice.simSeed;
        config.faults = choice.simFaults;
        config.realTime = choice.realTime;
        return std::make_unique<SimulatedInstrument>(config);
    }
    if (!choice.replayFile.empty()) {
        // Checked whole first, so that a bad line is refused before anything is sent; then read
        // again as the replies are used.
        auto file = std::make_shared<ReplyFile>(choice.replayFile);
        error = file->Check();
        if (!error.empty())
            return nullptr;
        // The lambda holds a share of the ReplyFile, which keeps it alive for Next after this
        // function returns.
        return std::make_unique<ScriptedTransport>(
            ScriptedTransport::ReplySource([file] { return file->Next(); }));
    }
    return std::make_unique<HidapiTransport>();
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Where the link can't be read, the current folder stands in.
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace sorvain
