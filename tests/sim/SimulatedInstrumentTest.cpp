#include <gtest/gtest.h>

#include "app/Session.h"
#include "calibration/PixelCorrection.h"
#include "sim/SimulatedInstrument.h"
#include "support/RecordingUiSink.h"

namespace sorvain {
namespace {

// A session in a folder without Config.json or trim.dat, over the simulated instrument.
struct SimSession {
    explicit SimSession(SimConfig config) : instrument(config) {
        SessionOptions options;
        options.configPath = "/nonexistent/Config.json";
        options.workingDir = "/nonexistent";
        options.clock = [] { return LocalTime{2026, 12, 15, 10, 0, 0}; };
        session = std::make_unique<Session>(instrument, ui, timer, options);
        session->StartUp();
    }
    std::vector<std::string> MessagesAfterStartUp() const {
        auto texts = ui.MessageTexts();
        texts.erase(texts.begin());  // the missing configuration file
        return texts;
    }

    SimulatedInstrument instrument;
    test::RecordingUiSink ui;
    test::FakeTimer timer;
    std::unique_ptr<Session> session;
};

TEST(SimulatedInstrument, StartsUpWithItsOwnCalibrationAndFirmware) {
    SimSession sim({});
    const SharedState& s = sim.session->State();
    EXPECT_EQ(sim.ui.deviceStatuses.back(), "KDR70 Device Detected");
    std::string status = "Device Trim Loaded:";
    for (int k = 0; k < 4; ++k) {
        status += " " + sim.instrument.ChipId(k);
        EXPECT_EQ(sim.session->TrimStore().m_chips[k].Version, 2);
        EXPECT_EQ(sim.session->TrimStore().m_chips[k].KbInt, sim.instrument.ChipTrim(k).KbInt);
    }
    EXPECT_EQ(sim.ui.calibrationStatuses.back(), status);
    EXPECT_EQ(s.FwVersionText, "FW Version:  2.14, FuncCode:  3, ( Release date: 11-30-2026 )");
    EXPECT_EQ(s.g_bPowerOn, 1);
    EXPECT_NEAR(s.g_fSensorTemp, 24.5, 1.0);
    EXPECT_TRUE(sim.MessagesAfterStartUp().empty());
}

TEST(SimulatedInstrument, SameSeedSameFramesOtherSeedOtherChipIds) {
    SimConfig five;
    five.seed = 5;
    SimConfig six;
    six.seed = 6;
    SimSession a(five);
    SimSession b(five);
    SimSession c(six);
    a.session->Image().OnCapture();
    b.session->Image().OnCapture();
    EXPECT_EQ(a.ui.output, b.ui.output);
    EXPECT_FALSE(a.ui.output.empty());
    EXPECT_NE(a.instrument.ChipId(0), c.instrument.ChipId(0));
}

TEST(SimulatedInstrument, CorrectedFramesShowTheScene) {
    SimSession sim({});
    auto& image = sim.session->Image();
    for (int n = 2; n <= 4; ++n)
        image.OnChannelBox(n, true);
    image.OnFrameSizeRadio(1);
    image.OnCapture();
    const SharedState& s = sim.session->State();
    for (int k = 0; k < 4; ++k) {
        int close = 0;
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 24; ++c)
                if (std::abs(s.g_FrameData[k][r][c] - sim.instrument.SceneValue(k, r, c, 24)) <= 8)
                    ++close;
        EXPECT_GE(close, 570) << "chip " << k + 1;  // noise of a few counts, nothing lost
    }
}

struct FaultCase {
    const char* name;
    SimFaults faults;
    std::vector<std::string> messages;  // after start-up and one capture
    std::string calibration;            // empty: any
    std::string deviceStatus;
};

TEST(SimulatedInstrument, FaultsShowAsTheProgramReportsThem) {
    const FaultCase cases[] = {
        {"error 0xF1 on chip 1",
         {.errorF1ChipIndex = 0},
         {"Error code 0xF1.  Sensor communication time out.",
          "Incomplete frames, left out of every average: chip 1 (0 of 12 rows)",
          "Instrument lost (timed out) at chip 1"},
         "",
         "ReadFile timeout"},
        {"bad check byte of block 2",
         {.badEepromCheckBlock = 2},
         {"Packet parity error!", "Packet parity error!", "Packet parity error!",
          "Packet parity error!"},
         "",
         "KDR70 Device Detected"},
        {"EEPROM blocks out of range",
         {.eepromBlockOutOfRange = true},
         {},
         "Device Trim Data Not Loaded",
         "KDR70 Device Detected"},
        {"power saving",
         {.powerSaving = true},
         {"In power saving mode. Exit power saving first..."},
         "",
         "KDR70 Device Detected"},
        {"unplugged during start-up",
         {.unplugAfterReports = 10},
         {"KDR70 Device Not Attached"},
         "",
         "Device Not Detected"},
    };
    for (const auto& c : cases) {
        SimSession sim({.faults = c.faults});
        if (std::string(c.name) == "unplugged during start-up")
            sim.session->OnDeviceRemoval();
        sim.session->Image().OnCapture();
        EXPECT_EQ(sim.MessagesAfterStartUp(), c.messages) << c.name;
        if (!c.calibration.empty()) {
            EXPECT_EQ(sim.ui.calibrationStatuses.back(), c.calibration) << c.name;
        }
        EXPECT_EQ(sim.ui.deviceStatuses.back(), c.deviceStatus) << c.name;
    }
}

TEST(SimulatedInstrument, ADroppedEepromReplyLeavesThatChipUnloaded) {
    SimSession sim({.faults = {.dropEveryNthReply = 7}});
    // Reply 7 is the third block of chip 2: its fourth read times out and ends the link.
    EXPECT_EQ(sim.ui.calibrationStatuses.back(), "Device Trim Loaded: " + sim.instrument.ChipId(0));
    EXPECT_EQ(sim.session->TrimStore().m_chips[0].Version, 2);
    EXPECT_EQ(sim.session->TrimStore().m_chips[1].Version, 0) << "chip 2 keeps its trim";
    EXPECT_EQ(sim.ui.deviceStatuses.back(), "ReadFile timeout");
}

TEST(SimulatedInstrument, RowsNamingNoChipOrRowAreDropped) {
    for (const SimFaults faults :
         {SimFaults{.rowChipOutOfRange = true}, SimFaults{.rowNumberOutOfRange = true}}) {
        SimSession sim({.faults = faults});
        if (faults.rowChipOutOfRange) {
            ChannelMap map;
            map.m_bRemapEnable = 1;
            sim.session->OnChannelMapClosed(map);
        }
        sim.session->Image().OnCapture();
        const SharedState& s = sim.session->State();
        // Only the first and the last row of chip 1 name a row of the frame.
        int stored = 0;
        for (const auto& frame : s.g_FrameData)
            for (int r = 0; r < 48; ++r)
                for (int v : frame[r])
                    stored += v != 0;
        EXPECT_EQ(stored, faults.rowChipOutOfRange ? 0 : 24);
    }
}

}  // namespace
}  // namespace sorvain
