/*
 * Runs a session's startup, open button and device removal against a recording transport and user
 * interface, with Config.json and the trim file written to a test directory. StartUp reads those
 * files, so they must be in place before it is called. What was sent, shown and reported piles up
 * in transport.written and the ui lists, so tests clear or take it before the step they examine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/SessionFixture.h"
#include "support/SettingsSequence.h"

namespace sorvain {
namespace {

using test::AllSettingsFrames;
using test::RegisterTrimFile;
using test::RegisterTrimValues;

struct StartupFixture : test::SessionFixture {};

TEST_F(StartupFixture, SendsTheFullSequenceForEveryChipCountAndFrameSize) {
    for (int chips : {1, 2, 4}) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE("chips " + std::to_string(chips) + (wide ? " 24x24" : " 12x12"));
            transport.written.clear();
            WriteFile("Trim/trim.dat", RegisterTrimFile(chips));
            WriteFile("Config.json", wide ? R"({"FrameSize":1})" : R"({"FrameSize":0})");
            MakeSession();
            session->StartUp();
            auto expected = AllSettingsFrames(RegisterTrimValues(chips), wide, false);
            // StartUp ends with the firmware query; the comparison is ordered, so it has to come
            // last.
            expected.push_back(test::frame::FwQuery());
            EXPECT_EQ(TakeWritten(), expected);
            // The config file gives only the frame size, so this count comes from the trim file.
            EXPECT_EQ(session->State().g_nChipsInstalled, chips);
        }
    }
}

TEST_F(StartupFixture, WithRemapOnEveryIntegrationTimeFollowsTheMap) {
    WriteFile("Trim/trim.dat", RegisterTrimFile(2));
    session->StartUp();
    ChannelMap map;
    map.m_bRemapEnable = 1;
    ASSERT_TRUE(session->CanOpenChannelMap());
    session->OnChannelMapClosed(map);
    // Drops whatever was sent so far, so the comparison below sees only the frames of
    // OnOpenDevice.
    TakeWritten();
    session->OnOpenDevice();
    // Opening the device sends all settings again, now remapped, but without the firmware query
    // that ends StartUp.
    EXPECT_EQ(TakeWritten(), AllSettingsFrames(RegisterTrimValues(2), false, true));
}

TEST_F(StartupFixture, StatusTextsWithATrimFile) {
    WriteFile("Trim/trim.dat", RegisterTrimFile(2));
    session->StartUp();
    EXPECT_EQ(ui.calibrationStatuses,
              std::vector<std::string>{"Device Trim Loaded: CHIP1 CHIP2  "});
    EXPECT_EQ(ui.deviceStatuses.back(), "KDR70 Device Detected");
    EXPECT_EQ(session->CalibrationSource(), TrimSource::File);
    // Two chips: boxes 3 and 4 are disabled.
    EXPECT_EQ(ui.controls.chanEnabled, (std::array<bool, 4>{true, true, false, false}));
}

TEST_F(StartupFixture, TrimFileWithoutAValidSectionIsReportedAndCountsAsAbsent) {
    // The count of three can come only from here, as none of the texts below yields one. Having a
    // config file also keeps the message about a missing one out of the exact list.
    WriteFile("Config.json", R"({"NumChipsInstalled":3})");
    for (const char* text : {"", "CHIP_A { Rampgen { 0x88 } }\n", "DEF A\n"}) {
        SCOPED_TRACE(text);
        ui.messages.clear();
        ui.calibrationStatuses.clear();
        WriteFile("Trim/trim.dat", text);
        MakeSession();
        session->StartUp();
        EXPECT_EQ(ui.MessageTexts(),
                  std::vector<std::string>{"\"" + (dir / "Trim" / "trim.dat").string() +
                                           "\" holds no valid chip section and is ignored."});
        EXPECT_EQ(session->State().g_nChipsInstalled, 3);
        EXPECT_EQ(session->State().g_bTrimFileLoaded, 0);
        EXPECT_NE(session->CalibrationSource(), TrimSource::File);
        EXPECT_EQ(ui.calibrationStatuses.front(), "Device Trim Data Not Loaded");
        EXPECT_EQ(ui.controls.chanEnabled, (std::array<bool, 4>{true, true, true, false}));
    }
}

TEST_F(StartupFixture, ConfigAndTrimFilesThatAreNoRegularFilesAreReportedAndSkipped) {
    // Opening a FIFO for reading blocks while it has no writer, so startup must find out the file
    // type without a plain open.
    ASSERT_EQ(::mkfifo((dir / "Config.json").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "Trim" / "trim.dat");
    session->StartUp();
    const auto refusal = [](const std::filesystem::path& path) {
        return "Can't read \"" + path.string() + "\": it is not a regular file.";
    };
    // The order is part of the check: Config.json is reported before the trim file.
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{refusal(dir / "Config.json"),
                                                           refusal(dir / "Trim" / "trim.dat")}));
    EXPECT_EQ(ui.calibrationStatuses.front(), "Device Trim Data Not Loaded");
    EXPECT_EQ(session->State().g_bTrimFileLoaded, 0);
}

TEST_F(StartupFixture, WithoutInstrumentNothingIsSentAndFirmwareSaysSo) {
    transport.interfaces.clear();
    session->StartUp();
    EXPECT_TRUE(transport.written.empty());
    EXPECT_EQ(ui.deviceStatuses.back(), "Device Not Detected");
    EXPECT_EQ(ui.calibrationStatuses.back(), "Device Trim Data Not Loaded");
    EXPECT_EQ(session->State().FwVersionText, "Device not detected");
    // No Config.json was written, so this message has nothing to do with the absent instrument.
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"Can't find the configuration json file"});
}

TEST_F(StartupFixture, OpenButtonWithoutInstrumentOnlyUpdatesTheStatus) {
    transport.interfaces.clear();
    session->StartUp();
    // Removes the startup message about the config file, so the check below sees only what the
    // button causes.
    ui.messages.clear();
    session->OnOpenDevice();
    EXPECT_TRUE(transport.written.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.deviceStatuses.back(), "Device Not Detected");
}

TEST_F(StartupFixture, ChannelMapClosedAfterTheInstrumentLeftKeepsTheRowsAndSendsNothing) {
    session->StartUp();
    ASSERT_TRUE(session->CanOpenChannelMap());
    transport.interfaces.clear();
    session->OnDeviceRemoval();
    TakeWritten();
    ui.messages.clear();
    ChannelMap map;
    map.m_nMapChip2 = 3;
    map.m_bRemapEnable = 1;
    session->OnChannelMapClosed(map);
    EXPECT_TRUE(TakeWritten().empty());
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"KDR70 Device Not Attached"});
    EXPECT_EQ(session->Params().Map(), map);
    // The parameters keep the map with its enable flag set, while the state flag still reads 0, as
    // no remap was sent.
    EXPECT_EQ(session->State().g_bChannelRemap, 0);
}

}  // namespace
}  // namespace sorvain
