#include "cli/CliRunner.h"

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

#include "acquisition/RegionsFile.h"
#include "app/Session.h"
#include "calibration/TrimJson.h"
#include "cli/AnalyseCommand.h"
#include "cli/CliSink.h"
#include "cli/ExitStatus.h"
#include "cli/InstrumentList.h"
#include "cli/SignalStop.h"
#include "frontend/InstrumentChoice.h"
#include "frontend/ProtocolRunner.h"
#include "frontend/RecordedTransport.h"
#include "frontend/SeriesTicks.h"
#include "frontend/SessionSetup.h"
#include "output/OutputDestinations.h"

namespace sorvain::cli {
namespace {

// Says on stderr what went wrong since before; true when anything did.
bool ReportUncleanRun(const RunHealth& before, const RunHealth& after) {
    const struct {
        int32_t count;
        const char* what;
    } reasons[] = {
        {after.linkFailures - before.linkFailures, "failed reads or writes of the instrument"},
        {after.errorReplies - before.errorReplies, "error replies of the instrument"},
        {after.incompleteFrames - before.incompleteFrames, "incomplete frames"},
        {after.writeFailures - before.writeFailures, "output files not written whole"},
    };
    bool unclean = false;
    for (const auto& r : reasons) {
        if (r.count > 0) {
            std::fprintf(stderr, "sorvain-cli: %s: %d\n", r.what, r.count);
            unclean = true;
        }
    }
    return unclean;
}

// Runs one action as the same user action would; false on wrong usage.
bool RunAction(const Action& a, Session& session, CliSink& sink) {
    switch (a.kind) {
        case Action::Kind::IntTime:
            session.OnSetIntTime(a.channel, a.milliseconds);
            return true;
        case Action::Kind::Binning:
            session.OnBinningSelected(a.channel, a.value);
            return true;
        case Action::Kind::Gain:
            session.SetGain(a.value);
            return true;
        case Action::Kind::FrameSize:
            session.SetFrameSize(a.value);
            return true;
        case Action::Kind::Channels: {
            const SessionSnapshot now = session.Snapshot();
            for (int n = 1; n <= 4; ++n) {
                const bool wanted = (a.value >> (n - 1)) & 1;
                if (wanted == (now.settings.g_bChanSelected[n - 1] != 0))
                    continue;
                // A disabled box cannot be clicked: ticking it is wrong usage, and an unwanted
                // tick simply stays, as in the window.
                if (!session.SetChannel(n, wanted) && wanted) {
                    std::fprintf(stderr, "sorvain-cli: channel %d is disabled with %d chips\n", n,
                                 now.settings.g_nChipsInstalled);
                    return false;
                }
            }
            return true;
        }
        case Action::Kind::Pipeline:
            session.SetPipelineMode(a.value != 0);
            return true;
        case Action::Kind::ChannelMap:
            session.SetChannelMap(a.mapRows, a.remap);
            return true;
        case Action::Kind::Display:
            session.SetDisplayOption(a.text, a.value != 0);
            return true;
        case Action::Kind::Contrast:
            session.SetContrast(a.value);
            return true;
        case Action::Kind::Temperature:
            session.OnSensorTemp();
            std::printf("%s\n", sink.temperatureText.c_str());
            std::fflush(stdout);
            return true;
        case Action::Kind::AutoExposure: {
            AutoExposureRequest request;
            request.limits.target = a.fraction;
            // Its lines are printed at its place, as the output text gets them.
            sink.printOutput = true;
            session.AutoExpose(request);
            sink.printOutput = false;
            std::fflush(stdout);
            return true;
        }
    }
    return true;
}

// False when a capture would ask no chip for a frame.
bool AnInstalledChipIsTicked(const Settings& settings) {
    for (int n = 0; n < 4 && n < settings.g_nChipsInstalled; ++n)
        if (settings.g_bChanSelected[n] != 0)
            return true;
    return false;
}

// Lists the instruments without starting a session; 1 when there is none.
int ListCommand(Transport& transport) {
    const std::vector<InstrumentListing> found = ListInstruments(transport);
    for (const InstrumentListing& listing : found)
        std::printf("%s\n", InstrumentLine(listing).c_str());
    std::fflush(stdout);
    return found.empty() ? 1 : 0;
}

void RunKinetic(const Options& o, Session& session, WaitedTimer& timer, SignalStop& signals) {
    std::optional<std::chrono::milliseconds> period;
    if (o.kineticIntervalMs)
        period = std::chrono::milliseconds(*o.kineticIntervalMs);
    RunSeries(session, timer, o.kineticCount, period, signals,
              [&signals] { return !signals.Interrupted(); });
}

// Why the run's data files cannot be written where they are asked to, or share a file with each
// other or with the image and recording; empty when they can.
std::string DestinationsProblem(const Options& o) {
    if (o.command != "capture" && o.command != "kinetic")
        return {};
    std::vector<OtherDestination> others;
    if (!o.saveImage.empty())
        others.push_back({"--save-image", o.saveImage});
    if (!o.recordFile.empty())
        others.push_back({"--record", o.recordFile});
    if (!o.recordRepliesFile.empty())
        others.push_back({"--record-replies", o.recordRepliesFile});
    return CheckDestinations(o.outputs, o.command == "kinetic", others);
}

// A prompt step: confirmed by --yes, else by Enter on the standard input (its end declines).
bool Confirm(const Options& o, const std::string& text) {
    std::fprintf(stderr, "prompt: %s\n", text.c_str());
    if (o.yes)
        return true;
    std::fprintf(stderr, "Press Enter to go on.\n");
    std::string line;
    return static_cast<bool>(std::getline(std::cin, line));
}

// Runs the protocol into its run folder; false when a step did not do all it asked.
bool RunProtocolCommand(const Options& o, const Protocol& protocol, Session& session,
                        WaitedTimer& timer, SignalStop& clock) {
    ProtocolHooks hooks;
    hooks.confirm = [&o](const std::string& text) { return Confirm(o, text); };
    // Ctrl+C ends the running step as Stop does; the rest are not run.
    hooks.keepRunning = [&clock] { return !clock.Interrupted(); };
    const std::filesystem::path base =
        o.outDir.empty() ? std::filesystem::current_path() : std::filesystem::path(o.outDir);
    const ProtocolOutcome run = RunProtocol(session, timer, clock, protocol, base, hooks);
    std::fflush(stdout);
    if (!run.folder.empty())
        std::fprintf(stderr, "sorvain-cli: run folder: %s\n", run.folder.string().c_str());
    if (!run.error.empty())
        std::fprintf(stderr, "sorvain-cli: %s\n", run.error.c_str());
    const auto& steps = run.manifest.steps;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].state == "failed" || steps[i].state == "stopped")
            std::fprintf(stderr, "sorvain-cli: step %zu (%s) %s: %s\n", i + 1,
                         steps[i].kind.c_str(), steps[i].state.c_str(), steps[i].outcome.c_str());
    return run.clean;
}

}  // namespace

int Run(const Options& o) {
    if (o.grid)
        return RunGridCommand(*o.grid);
    if (o.command == "analyse")
        return AnalyseCommand(o);
    // A protocol that cannot be run stops the run before the instrument is touched.
    std::optional<Protocol> protocol;
    if (o.command == "run") {
        ProtocolRead read = LoadProtocolFile(o.protocolFile);
        if (!read.protocol) {
            std::fprintf(stderr, "sorvain-cli: %s\n", read.error.c_str());
            return kUsageError;
        }
        std::error_code ec;
        if (!o.outDir.empty() && !std::filesystem::is_directory(o.outDir, ec)) {
            std::fprintf(stderr, "sorvain-cli: --out %s is not a folder\n", o.outDir.c_str());
            return kUsageError;
        }
        protocol = std::move(read.protocol);
    }
    // A regions file that cannot be used stops the run before the instrument is touched.
    std::optional<RegionSet> regions;
    if (!o.regionsFile.empty()) {
        RegionsRead read = LoadRegionsFile(o.regionsFile);
        if (!read.set) {
            std::fprintf(stderr, "sorvain-cli: %s\n", read.error.c_str());
            return kUsageError;
        }
        regions = std::move(read.set);
    }
    if (const std::string problem = DestinationsProblem(o); !problem.empty()) {
        std::fprintf(stderr, "sorvain-cli: %s\n", problem.c_str());
        return kUsageError;
    }
    std::string error;
    InstrumentChoice choice;
    choice.simulateChips = o.simulateChips;
    choice.simSeed = o.simSeed;
    choice.simFaults = o.simFaults;
    choice.replayFile = o.replayFile;
    std::unique_ptr<Transport> device = MakeTransport(choice, error);
    if (!device) {
        std::fprintf(stderr, "sorvain-cli: %s\n", error.c_str());
        return kUsageError;
    }
    // Nothing is sent or read that would go unrecorded.
    auto records = std::make_shared<RecordFiles>();
    records->SetCommand(RecordedCommand(o.args));
    if (!records->Open({o.recordFile, o.recordRepliesFile}, error)) {
        std::fprintf(stderr, "sorvain-cli: %s\n", error.c_str());
        return kUncleanRun;
    }
    const auto transport = std::make_unique<RecordedTransport>(std::move(device), records);
    if (o.command == "list")
        return ListCommand(*transport);

    CliSink sink;
    WaitedTimer timer;
    SessionOptions options = FrontEndSessionOptions(o.configFile);
    options.readTimeoutMs = o.timeoutMs;
    options.device = o.device;
    Session session(*transport, sink, timer, options);
    if (regions)
        session.SetRegions(std::move(*regions));
    SignalStop signals([&session] { session.RequestStop(); });

    // Counted from the start: a start-up that failed is a run that did not do what was asked.
    const RunHealth before = session.Health();
    session.StartUp();
    const bool found = session.DeviceAttached();
    bool tookNothing = false;    // a capture or series with no channel to take
    bool protocolShort = false;  // a protocol step did not do all it asked
    for (const Action& action : o.actions)
        if (!RunAction(action, session, sink))
            return kUsageError;

    if (o.command == "info") {
        std::printf("%s\n%s\n%s\n", sink.deviceStatus.c_str(), session.CalibrationStatus().c_str(),
                    session.FirmwareText().c_str());
    } else if (o.command == "trim") {
        std::printf("%s\n",
                    TrimStoreJson(session.TrimStore(), TrimSourceName(session.CalibrationSource()),
                                  session.CalibrationStatus())
                        .c_str());
    } else if (o.command == "run") {
        sink.printOutput = true;
        protocolShort = !RunProtocolCommand(o, *protocol, session, timer, signals);
        sink.printOutput = false;
    } else {
        if (o.log)
            session.SetLogEnabled(true);
        // A file that cannot be made is reported; the run goes on without it.
        session.SetFitOptions(o.fits);
        const bool series = o.command == "kinetic";
        RunRequest request;
        request.count = series ? o.kineticCount : std::optional<int>(o.frames);
        if (series)
            request.intervalMs = o.kineticIntervalMs;
        if (o.origin.empty()) {
            session.OpenOutputs(o.outputs, series, request);
        } else {
            // A run analysed from its replies: its files say so, and name what answered then.
            OutputRun run = session.CurrentRun();
            run.series = series;
            run.request = request;
            run.info.origin = o.origin;
            run.info.instrument = o.recordedInstrument;
            session.OpenOutputs(o.outputs, run);
        }
        // The output text is printed by the run itself, not by a re-analysis of it.
        sink.printOutput = o.origin.empty();
        tookNothing = !AnInstalledChipIsTicked(session.CurrentSettings());
        if (o.command == "capture") {
            for (int n = 0; n < o.frames && !signals.Interrupted(); ++n)
                session.Capture();
        } else {
            RunKinetic(o, session, timer, signals);
        }
        sink.printOutput = false;
        session.CloseOutputs();
        if (!o.saveImage.empty()) {
            if (!session.Snapshot().pictureExists)
                std::fprintf(stderr, "sorvain-cli: no picture to save: no capture has begun\n");
            session.SaveImage(o.saveImage);
        }
        if (o.log)
            session.SetLogEnabled(false);
    }
    std::fflush(stdout);
    if (o.saveConfig)
        session.SaveConfig();
    if (!found)
        return 1;
    bool unclean = ReportUncleanRun(before, session.Health()) || protocolShort;
    if (tookNothing) {
        std::fprintf(stderr,
                     "sorvain-cli: no frame taken: no channel of an installed chip is "
                     "ticked\n");
        unclean = true;
    }
    if (signals.Interrupted()) {
        std::fprintf(stderr, "sorvain-cli: interrupted\n");
        unclean = true;
    }
    for (const std::string& failure : records->Close()) {
        std::fprintf(stderr, "sorvain-cli: %s\n", failure.c_str());
        unclean = true;
    }
    return unclean ? kUncleanRun : 0;
}

}  // namespace sorvain::cli
