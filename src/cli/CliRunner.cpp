#include "cli/CliRunner.h"

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

#include "acquisition/CsvFrameFile.h"
#include "acquisition/TiffStack.h"
#include "app/Session.h"
#include "calibration/TrimJson.h"
#include "cli/CliSink.h"
#include "cli/InstrumentList.h"
#include "protocol/ReplyScript.h"
#include "protocol/ScriptedTransport.h"
#include "protocol/hid/HidapiTransport.h"
#include "sensor/ConfigLocation.h"
#include "sim/SimulatedInstrument.h"

namespace sorvain::cli {
namespace {

constexpr int kUsageError = 2;
constexpr int kIncomplete = 3;

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::unique_ptr<Transport> MakeTransport(const Options& o, std::string& error) {
    if (o.simulateChips) {
        SimConfig config;
        config.chips = *o.simulateChips;
        config.seed = o.simSeed;
        config.faults = o.simFaults;
        return std::make_unique<SimulatedInstrument>(config);
    }
    if (!o.replayFile.empty()) {
        ReplyScript script = ReadReplyScriptFile(o.replayFile);
        if (!script.error.empty()) {
            error = script.error;
            return nullptr;
        }
        return std::make_unique<ScriptedTransport>(std::move(script.replies));
    }
    return std::make_unique<HidapiTransport>();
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
    }
    return true;
}

const char* SourceName(TrimSource source) {
    switch (source) {
        case TrimSource::File:
            return "file";
        case TrimSource::Eeprom:
            return "eeprom";
        case TrimSource::None:
            break;
    }
    return "none";
}

// Lists the instruments without starting a session; 1 when there is none.
int ListCommand(Transport& transport) {
    const std::vector<InstrumentListing> found = ListInstruments(transport);
    for (const InstrumentListing& listing : found)
        std::printf("%s\n", InstrumentLine(listing).c_str());
    std::fflush(stdout);
    return found.empty() ? 1 : 0;
}

void RunKinetic(const Options& o, Session& session, CliTimer& timer) {
    const Settings saved = session.CurrentSettings();
    // The count given here is not a setting: it is in force for this series only.
    if (o.kineticCount)
        session.OnKineticPropertiesOk(saved.g_nKineticInterval, *o.kineticCount);
    const int32_t count = session.CurrentSettings().g_nKineticMaxCount;
    session.StartKinetic();
    // A count of one ends with the first frame, as a stop after it would.
    if (session.SeriesRunning() && count <= 1)
        session.StopKinetic();
    while (timer.running && session.SeriesRunning()) {
        const int period = o.kineticIntervalMs.value_or(timer.periodMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(period));
        session.KineticTick();
    }
    session.OnKineticPropertiesOk(session.CurrentSettings().g_nKineticInterval,
                                  saved.g_nKineticMaxCount);
}

}  // namespace

int Run(const Options& o) {
    std::string error;
    std::unique_ptr<Transport> device = MakeTransport(o, error);
    if (!device) {
        std::fprintf(stderr, "sorvain-cli: %s\n", error.c_str());
        return kUsageError;
    }
    std::unique_ptr<std::ofstream> record;
    std::unique_ptr<RecordingTransport> recorder;
    Transport* transport = device.get();
    if (!o.recordFile.empty()) {
        record = std::make_unique<std::ofstream>(o.recordFile, std::ios::binary | std::ios::trunc);
        if (!*record) {
            std::fprintf(stderr, "sorvain-cli: can't write %s\n", o.recordFile.c_str());
            return kUsageError;
        }
        recorder = std::make_unique<RecordingTransport>(*device, [&record](const Packet& p) {
            *record << FormatReportLine(p) << '\n' << std::flush;
        });
        transport = recorder.get();
    }
    if (o.command == "list")
        return ListCommand(*transport);

    CliSink sink;
    CliTimer timer;
    SessionOptions options;
    options.configPath = o.configFile.empty() ? ConfigFilePath(ExecutableFolder())
                                              : std::filesystem::path(o.configFile);
    options.workingDir = std::filesystem::current_path();
    options.readTimeoutMs = o.timeoutMs;
    options.device = o.device;
    Session session(*transport, sink, timer, options);

    session.StartUp();
    const bool found = session.DeviceAttached();
    bool dataFileFailed = false;
    for (const Action& action : o.actions)
        if (!RunAction(action, session, sink))
            return kUsageError;

    if (o.command == "info") {
        std::printf("%s\n%s\n%s\n", sink.deviceStatus.c_str(), session.CalibrationStatus().c_str(),
                    session.FirmwareText().c_str());
    } else if (o.command == "trim") {
        std::printf("%s\n",
                    TrimStoreJson(session.TrimStore(), SourceName(session.CalibrationSource()),
                                  session.CalibrationStatus())
                        .c_str());
    } else {
        if (o.log)
            session.SetLogEnabled(true);
        // A file that cannot be made is reported; the run goes on without it.
        CsvFrameFile csv(sink);
        TiffStack tiff(sink);
        if (!o.csvFile.empty() &&
            csv.Open(o.csvFile, true, session.CurrentRunInfo(),
                     o.command == "kinetic" ? SummaryPathFor(o.csvFile) : std::filesystem::path()))
            session.AddFrameListener(csv);
        if (!o.tiffFile.empty() && tiff.Open(o.tiffFile, true, session.CurrentRunInfo()))
            session.AddFrameListener(tiff);
        sink.printOutput = true;
        if (o.command == "capture") {
            for (int n = 0; n < o.frames; ++n)
                session.Capture();
        } else {
            RunKinetic(o, session, timer);
        }
        sink.printOutput = false;
        session.RemoveFrameListener(csv);
        session.RemoveFrameListener(tiff);
        csv.Close();
        tiff.Close();
        dataFileFailed = csv.Failed() || tiff.Failed();
        if (!o.saveImage.empty())
            session.SaveImage(o.saveImage);
        if (o.log)
            session.SetLogEnabled(false);
    }
    std::fflush(stdout);
    if (o.saveConfig)
        session.SaveConfig();
    if (!found)
        return 1;
    return dataFileFailed ? kIncomplete : 0;
}

}  // namespace sorvain::cli
