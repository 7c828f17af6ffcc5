#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Session.h"
#include "sim/SimulatedInstrument.h"
#include "support/RecordingUiSink.h"
#include "support/WireTap.h"

namespace sorvain::test {

// A session over the simulated instrument, driven only through what a front end gets: the
// transport's controls and its arrival and removal reports. The session talks through a tap,
// so a test may watch the wire. Config.json, Trim/, KineticData/ and LogData/ live in `folder`.
struct ControlledSim {
    explicit ControlledSim(SimConfig config = {},
                           const std::filesystem::path& folder = "/nonexistent",
                           bool startUp = true)
        : instrument(config) {
        SessionOptions options;
        options.configPath = folder / "Config.json";
        options.workingDir = folder;
        options.clock = [] { return LocalTime{2026, 12, 16, 9, 0, 0}; };
        session = std::make_unique<Session>(tap, ui, timer, options);
        Transport& transport = tap;
        controls = transport.Controls();
        watch = transport.WatchDevices([this](DeviceEvent e) { events.push_back(e); });
        if (startUp)
            session->StartUp();
    }
    // Hands the reported events to the session, as the window does between actions.
    // An event reported while one is handled (a cable pulled during the arrival's exchanges)
    // waits its turn.
    void Deliver() {
        while (!events.empty()) {
            const DeviceEvent e = events.front();
            events.erase(events.begin());
            e == DeviceEvent::Arrival ? session->OnDeviceArrival() : session->OnDeviceRemoval();
        }
    }
    std::vector<std::string> MessagesSince(size_t count) const {
        const auto texts = ui.MessageTexts();
        return {texts.begin() + static_cast<long>(count), texts.end()};
    }

    SimulatedInstrument instrument;
    WireTap tap{instrument};
    RecordingUiSink ui;
    FakeTimer timer;
    std::unique_ptr<Session> session;
    SimulationControls* controls = nullptr;
    std::unique_ptr<DeviceWatch> watch;
    std::vector<DeviceEvent> events;
};

}  // namespace sorvain::test
