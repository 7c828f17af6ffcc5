#include <gtest/gtest.h>

#include "support/SessionFixture.h"

namespace sorvain {
namespace {

using test::FrameHex;

// The frames of the full settings sequence, built independently of the session: chips with
// register values (rampgen, range, v20 low, v20 high, v15), frame size and remap.
struct Expected {
    std::vector<std::string> frames;
    void Add(void (*build)(Packet&)) {
        Packet p{};
        build(p);
        frames.push_back(FrameHex(p));
    }
    template <typename F>
    void AddWith(F build) {
        Packet p{};
        build(p);
        frames.push_back(FrameHex(p));
    }
    void Select(int k) {
        AddWith([k](Packet& p) { BuildSelectChip(p, static_cast<uint8_t>(k)); });
    }
    void Byte(uint8_t type, int v) {
        AddWith([=](Packet& p) { BuildSingleByteSetting(p, type, static_cast<uint8_t>(v)); });
    }
};

struct TrimRegs {
    int rampgen, range, v20lg, v20hg, v15;
};

Expected AllSettings(int chips, const std::vector<TrimRegs>& regs, bool wide, bool remap,
                     bool lowGain = true) {
    Expected e;
    e.Add(BuildResetParams);
    for (int i = 0; i < chips; ++i) {
        e.Select(i);
        e.Byte(kTypeRampgen, regs[i].rampgen);
        e.Byte(kTypeRange, regs[i].range);
    }
    for (int n = 0; n < 4; ++n) {
        if (remap) {
            e.AddWith([&](Packet& p) { BuildSetChannelMap(p, 0, 0, 0, wide, 1.0f); });
            e.AddWith([&](Packet& p) { BuildSetChannelMap(p, 1, 0, 1, wide, 1.0f); });
            e.AddWith([](Packet& p) { BuildSetChannelMapMode(p, 1); });
        }
        e.Select(n);
        e.AddWith([](Packet& p) { BuildSetIntTime(p, 1.0f); });
    }
    if (!wide) {
        for (int k = 0; k < 4; ++k) {
            e.Select(k);
            e.Byte(kTypeTxBin, 15);
        }
    }
    for (int i = 0; i < chips; ++i) {
        e.Select(i);
        e.Byte(kTypeGainSwitch, lowGain ? 1 : 0);
        e.Select(i);
        e.Byte(kTypeV20, lowGain ? regs[i].v20lg : regs[i].v20hg);
        e.Byte(kTypeV15, regs[i].v15);
    }
    e.Byte(kTypeChannelMask, 0x01);
    e.Add(BuildQueryPowerSaving);
    e.Select(0);
    e.Add(BuildReadSensorTemp);
    return e;
}

std::string TrimFile(int sections) {
    std::string text;
    for (int s = 0; s < sections; ++s) {
        text += "DEF CHIP" + std::to_string(s + 1) + " {\r\n";
        text += "Rampgen { 0x" + std::to_string(80 + s) + " }\r\n";
        text += "Range { 0x0" + std::to_string(s + 1) + " }\r\n";
        text += "AutoV20_lg { 0x1" + std::to_string(s) + " }\r\n";
        text += "AutoV20_hg { 0x2" + std::to_string(s) + " }\r\n";
        text += "AutoV15 { 0x3" + std::to_string(s) + " }\r\n";
        text += "}\r\n";
    }
    return text;
}

std::vector<TrimRegs> TrimFileRegs(int sections) {
    std::vector<TrimRegs> regs;
    for (int s = 0; s < sections; ++s)
        regs.push_back({0x80 + s, s + 1, 0x10 + s, 0x20 + s, 0x30 + s});
    return regs;
}

struct StartupFixture : test::SessionFixture {};

TEST_F(StartupFixture, SendsTheFullSequenceForEveryChipCountAndFrameSize) {
    for (int chips : {1, 2, 4}) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE("chips " + std::to_string(chips) + (wide ? " 24x24" : " 12x12"));
            transport.written.clear();
            WriteFile("Trim/trim.dat", TrimFile(chips));
            WriteFile("Config.json", wide ? R"({"FrameSize":1})" : R"({"FrameSize":0})");
            MakeSession();
            session->StartUp();
            Expected e = AllSettings(chips, TrimFileRegs(chips), wide, false);
            e.Add(BuildQueryFwVersion);
            EXPECT_EQ(TakeWritten(), e.frames);
            EXPECT_EQ(session->State().g_nChipsInstalled, chips);
        }
    }
}

TEST_F(StartupFixture, WithRemapOnEveryIntegrationTimeFollowsTheMap) {
    WriteFile("Trim/trim.dat", TrimFile(2));
    session->StartUp();
    ChannelMap map;
    map.m_bRemapEnable = 1;
    ASSERT_TRUE(session->CanOpenChannelMap());
    session->OnChannelMapClosed(map);
    TakeWritten();
    session->OnOpenDevice();
    EXPECT_EQ(TakeWritten(), AllSettings(2, TrimFileRegs(2), false, true).frames);
}

TEST_F(StartupFixture, StatusTextsWithATrimFile) {
    WriteFile("Trim/trim.dat", TrimFile(2));
    session->StartUp();
    EXPECT_EQ(ui.calibrationStatuses,
              std::vector<std::string>{"Device Trim Loaded: CHIP1 CHIP2  "});
    EXPECT_EQ(ui.deviceStatuses.back(), "KDR70 Device Detected");
    EXPECT_EQ(session->CalibrationSource(), TrimSource::File);
    // Two chips: boxes 3 and 4 are disabled.
    EXPECT_EQ(ui.controls.chanEnabled, (std::array<bool, 4>{true, true, false, false}));
}

TEST_F(StartupFixture, WithoutInstrumentNothingIsSentAndFirmwareSaysSo) {
    transport.interfaces.clear();
    session->StartUp();
    EXPECT_TRUE(transport.written.empty());
    EXPECT_EQ(ui.deviceStatuses.back(), "Device Not Detected");
    EXPECT_EQ(ui.calibrationStatuses.back(), "Device Trim Data Not Loaded");
    EXPECT_EQ(session->State().FwVersionText, "Device not detected");
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"Can't find the configuration json file"});
}

TEST_F(StartupFixture, OpenButtonWithoutInstrumentOnlyUpdatesTheStatus) {
    transport.interfaces.clear();
    session->StartUp();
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
    EXPECT_EQ(session->State().g_bChannelRemap, 0);
}

}  // namespace
}  // namespace sorvain
