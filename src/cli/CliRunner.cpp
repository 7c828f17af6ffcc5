#include "cli/CliRunner.h"

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

#include "app/Session.h"
#include "calibration/TrimJson.h"
#include "cli/CliSink.h"
#include "protocol/ReplyScript.h"
#include "protocol/ScriptedTransport.h"
#include "protocol/hid/HidapiTransport.h"
#include "sensor/ConfigLocation.h"
#include "sensor/DialogChecks.h"
#include "sim/SimulatedInstrument.h"

namespace sorvain::cli {
namespace {

constexpr int kUsageError = 2;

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
    ImagePage& image = session.Image();
    switch (a.kind) {
        case Action::Kind::IntTime:
            session.OnSetIntTime(a.channel, a.milliseconds);
            return true;
        case Action::Kind::Binning:
            session.OnBinningSelected(a.channel, a.value);
            return true;
        case Action::Kind::Gain:
            image.OnGainRadio(a.value);
            return true;
        case Action::Kind::FrameSize:
            image.OnFrameSizeRadio(a.value);
            return true;
        case Action::Kind::Channels:
            for (int n = 1; n <= 4; ++n) {
                const bool wanted = (a.value >> (n - 1)) & 1;
                if (wanted == (session.State().g_bChanSelected[n - 1] != 0))
                    continue;
                if (!image.m_chanEnabled[n - 1]) {
                    // A disabled box cannot be clicked: ticking it is wrong usage, and an
                    // unwanted tick simply stays, as in the window.
                    if (!wanted)
                        continue;
                    std::fprintf(stderr, "sorvain-cli: channel %d is disabled with %d chips\n", n,
                                 session.State().g_nChipsInstalled);
                    return false;
                }
                image.OnChannelBox(n, wanted);
            }
            return true;
        case Action::Kind::Pipeline:
            image.OnPipelineMode(a.value != 0);
            return true;
        case Action::Kind::ChannelMap: {
            if (!session.CanOpenChannelMap())
                return true;
            ChannelMap map = session.Params().Map();
            if (a.mapRows) {
                const auto& r = *a.mapRows;
                map.m_nMapChannel1 = r[0][0] - 1;
                map.m_nMapChip1 = r[0][1] - 1;
                map.m_nMapLed1 = r[0][2] - 1;
                map.m_nMapChannel2 = r[1][0] - 1;
                map.m_nMapChip2 = r[1][1] - 1;
                map.m_nMapLed2 = r[1][2] - 1;
            }
            if (a.remap)
                map.m_bRemapEnable = *a.remap;
            const auto& t = session.State().g_fIntTime;
            const Checked<ChannelSetupEntries> checked = CheckChannelSetup(
                {map.m_nMapChip1, map.m_nMapChannel1, map.m_nMapLed1, map.m_bRemapEnable, t[0],
                 map.m_nMapChannel2, map.m_nMapChip2, map.m_nMapLed2, t[1]});
            if (!checked.value) {
                // The dialog would stay open until cancelled; Cancel still sends the map.
                sink.ShowMessage(MessageBox::Plain(checked.message));
                session.OnChannelMapClosed(std::nullopt);
                return true;
            }
            session.OnChannelMapClosed(map);
            return true;
        }
        case Action::Kind::Display: {
            DisplayOptions options = image.m_options;
            *FindDisplayOption(options, a.text) = a.value != 0;
            image.OnDisplayPropertiesOk(options);
            return true;
        }
        case Action::Kind::Contrast:
            image.OnContrastReleased(a.value);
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

void RunKinetic(const Options& o, Session& session, CliTimer& timer) {
    SharedState& state = session.State();
    const int32_t savedCount = state.g_nKineticMaxCount;
    if (o.kineticCount)
        state.g_nKineticMaxCount = *o.kineticCount;
    session.Image().StartKineticCapture();
    // A count of one ends with the first frame, as a stop after it would.
    if (state.g_nKineticFrames != 0 && state.g_nKineticMaxCount <= 1)
        session.Image().StopKineticCapture();
    while (timer.running && state.g_nKineticFrames != 0) {
        const int period = o.kineticIntervalMs.value_or(timer.periodMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(period));
        session.Image().OnKineticTimer();
    }
    state.g_nKineticMaxCount = savedCount;  // the count given here is not a setting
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

    CliSink sink;
    CliTimer timer;
    SessionOptions options;
    options.configPath = o.configFile.empty() ? ConfigFilePath(ExecutableFolder())
                                              : std::filesystem::path(o.configFile);
    options.workingDir = std::filesystem::current_path();
    options.readTimeoutMs = o.timeoutMs;
    Session session(*transport, sink, timer, options);

    session.StartUp();
    const bool found = session.State().DeviceAttached != 0;
    for (const Action& action : o.actions)
        if (!RunAction(action, session, sink))
            return kUsageError;

    if (o.command == "info") {
        std::printf("%s\n%s\n%s\n", sink.deviceStatus.c_str(), session.CalibrationStatus().c_str(),
                    session.State().FwVersionText.c_str());
    } else if (o.command == "trim") {
        std::printf("%s\n",
                    TrimStoreJson(session.TrimStore(), SourceName(session.CalibrationSource()),
                                  session.CalibrationStatus())
                        .c_str());
    } else {
        if (o.log)
            session.Image().OnLogEnable(true);
        sink.printOutput = true;
        if (o.command == "capture") {
            for (int n = 0; n < o.frames; ++n)
                session.Image().OnCapture();
        } else {
            RunKinetic(o, session, timer);
        }
        sink.printOutput = false;
        if (!o.saveImage.empty())
            session.Image().SaveImage(o.saveImage);
        if (o.log)
            session.Image().OnLogEnable(false);
    }
    std::fflush(stdout);
    if (o.saveConfig)
        session.SaveConfig();
    return found ? 0 : 1;
}

}  // namespace sorvain::cli
