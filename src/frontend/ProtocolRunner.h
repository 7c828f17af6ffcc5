#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "frontend/ProtocolFile.h"
#include "output/RunFolder.h"

namespace sorvain {

class Session;
class SeriesClock;
class WaitedTimer;

// What a front end lends a protocol run.
struct ProtocolHooks {
    // A prompt step's text: true once the user confirmed, false to stop the run.
    std::function<bool(const std::string& text)> confirm;
    // Asked between frames and during waits; false ends the running step as Stop ends a series
    // and leaves the rest not run. It is also told to the session with RequestStop.
    std::function<bool()> keepRunning = [] { return true; };
    // The manifest after each change: a step began (its state "running") or ended.
    std::function<void(const RunManifest&, size_t step)> progress;
};

struct ProtocolOutcome {
    std::filesystem::path folder;  // empty when no run folder could be made
    RunManifest manifest;
    bool clean = false;  // every step ran and did all it asked
    std::string error;   // why the run could not start, or its manifest not be written
};

// Runs the protocol's steps in order on the session into a new run folder below base
// (Runs/<time>_<name>/). A step that does not do all it asked ends the run: the rest are not
// run, and the manifest says why. The settings it changes are the run's: no Config.json is
// saved.
ProtocolOutcome RunProtocol(Session& session, WaitedTimer& timer, SeriesClock& clock,
                            const Protocol& protocol, const std::filesystem::path& base,
                            const ProtocolHooks& hooks);

}  // namespace sorvain
