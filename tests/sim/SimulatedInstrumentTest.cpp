/*
 * Runs whole sessions over the simulated instrument and checks what reaches the user and the
 * shared state: statuses, messages, frames and trim, with and without faults. SimSession starts
 * the session in its constructor, so a test begins after the start-up exchanges and reads what the
 * recording sink has gathered. The last test goes below the session: DigestOfScript sends packets
 * straight to an instrument and condenses the replies into a count and a hash, which are compared
 * with recorded ones.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "app/Session.h"
#include "calibration/PixelCorrection.h"
#include "protocol/Catalogue.h"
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
        // A fixed time keeps any text that carries the date or time the same in every run.
        options.clock = [] { return LocalTime{2026, 12, 15, 10, 0, 0}; };
        session = std::make_unique<Session>(instrument, ui, timer, options);
        session->StartUp();
    }
    // Drops only the first message, so later ones from start-up itself are still included. There
    // must be at least one message, as erasing from an empty vector is undefined; the
    // configuration path that does not exist provides it.
    std::vector<std::string> MessagesAfterStartUp() const {
        auto texts = ui.MessageTexts();
        texts.erase(texts.begin());  // the missing configuration file
        return texts;
    }

    // Members are destroyed in reverse order. The session is declared last and so goes first,
    // while the instrument, sink and timer it was given still exist.
    SimulatedInstrument instrument;
    test::RecordingUiSink ui;
    test::FakeTimer timer;
    std::unique_ptr<Session> session;
};

TEST(SimulatedInstrument, StartsUpWithItsOwnCalibrationAndFirmware) {
    SimSession sim({});
    const SharedState& s = sim.session->State();
    EXPECT_EQ(sim.ui.deviceStatuses.back(), "KDR70 Device Detected");
    // Built from the instrument's own IDs, each after a space, so the test holds whatever IDs the
    // default seed gives.
    std::string status = "Device Trim Loaded:";
    for (int k = 0; k < 4; ++k) {
        status += " " + sim.instrument.ChipId(k);
        // Version 2 marks trim decoded from the EEPROM; a chip that was not loaded stays at 0.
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
    // Without this, two captures that wrote nothing would pass as equal.
    EXPECT_FALSE(a.ui.output.empty());
    EXPECT_NE(a.instrument.ChipId(0), c.instrument.ChipId(0));
}

TEST(SimulatedInstrument, CorrectedFramesShowTheScene) {
    SimSession sim({});
    auto& image = sim.session->Image();
    // Chip 1 is not ticked here, yet its frame is checked below with the others.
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
        // A frame has 24 x 24 = 576 pixels, so at most 6 may be more than 8 counts away from the
        // scene.
        EXPECT_GE(close, 570) << "chip " << k + 1;  // noise of a few counts, nothing lost
    }
}

// One fault and what the user should see of it. The messages are compared as a whole list, so an
// extra, missing or reordered one fails.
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
        // Each case gets a new instrument and session, so no fault or message carries over to the
        // next.
        SimSession sim({.faults = c.faults});
        // SimSession sets up no device watch, so the test reports the removal itself, before the
        // capture. The name is wrapped in a std::string because comparing two char pointers would
        // compare addresses.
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
    // Chip 1 takes replies 1 to 4 and is complete before the first drop. Replies 5 to 7 belong to
    // chip 2.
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
        // The chip fault is tried with the channel map enabled, handed over as if its window had
        // just been closed. The row fault runs without remapping.
        if (faults.rowChipOutOfRange) {
            ChannelMap map;
            map.m_bRemapEnable = 1;
            sim.session->OnChannelMapClosed(map);
        }
        sim.session->Image().OnCapture();
        const SharedState& s = sim.session->State();
        // Only the first and the last row of chip 1 name a row of the frame.
        int stored = 0;
        // Looks through every chip's frame, so a row stored in the wrong place is counted too. A
        // pixel counts as stored when it is not 0, which relies on frames that start zeroed.
        for (const auto& frame : s.g_FrameData)
            for (int r = 0; r < 48; ++r)
                for (int v : frame[r])
                    stored += v != 0;
        // 24 is two rows of 12 columns, none of whose values may be 0. With the chip fault nothing
        // at all may be stored.
        EXPECT_EQ(stored, faults.rowChipOutOfRange ? 0 : 24);
    }
}

// The replies to one fixed script of commands: every chip's EEPROM, the firmware and power
// queries, then for both gains and three integration times (the brightest past full scale)
// two captures of each frame size on every chip, a temperature reading after each, and
// remapped captures of both sizes. Counted and hashed (64-bit FNV-1a) in the order read.
struct ReplyDigest {
    int replies = 0;
    // The starting value of FNV-1a, which is also the result when no reply is read.
    uint64_t hash = 0xCBF29CE484222325ull;

    friend bool operator==(const ReplyDigest&, const ReplyDigest&) = default;
};

// With four chips and no fault the script brings 1952 replies: 16 EEPROM blocks, 2 queries, then
// 24 rounds of 79 (3 settings, captures of 12, 24, 12 and 24 rows, 4 temperatures), the map mode,
// 36 remapped rows and the pipeline command. Adding, removing or reordering a command makes every
// recorded digest invalid.
ReplyDigest DigestOfScript(const SimConfig& config) {
    SimulatedInstrument instrument(config);
    instrument.Open(SimulatedInstrument::kPath);
    ReplyDigest digest;
    // Takes a packet builder and its arguments, sends the packet and reads all replies before the
    // next command goes out, so the replies stay grouped by command.
    const auto send = [&](auto build, auto... args) {
        Packet tx{};
        build(tx, args...);
        // A report is one byte longer than a packet. The packet starts at byte 1 and byte 0 stays
        // zero; the hash below skips byte 0 as well.
        std::array<uint8_t, kReportSize + 1> report{};
        std::copy(tx.begin(), tx.end(), report.begin() + 1);
        instrument.Write(report);
        // A timeout of 0 takes only what is ready. The loop ends at the first read that does not
        // complete, be it for lack of replies or because the instrument is unplugged.
        while (instrument.Read(report, 0) == ReadOutcome::Completed) {
            ++digest.replies;
            for (size_t i = 1; i < report.size(); ++i)
                digest.hash = (digest.hash ^ report[i]) * 0x100000001B3ull;
        }
    };
    for (uint8_t k = 0; k < 4; ++k)
        send(BuildReadEepromTrim, k);
    send(BuildQueryFwVersion);
    send(BuildQueryPowerSaving);
    for (const uint8_t lowGain : {1, 0}) {
        for (const float ms : {1.0f, 12.5f, 100.0f}) {
            for (uint8_t k = 0; k < 4; ++k) {
                send(BuildSelectChip, k);
                send(BuildSingleByteSetting, kTypeGainSwitch, lowGain);
                send(BuildSetIntTime, ms);
                // Each size is captured twice, in turn, so the digest also covers how a later
                // capture differs from an earlier one with the same settings.
                for (const bool wide : {false, true, false, true}) {
                    send(BuildCaptureFrame, k, wide, false);
                    send(BuildReadSensorTemp);
                }
            }
        }
    }
    send(BuildSetChannelMapMode, uint8_t{1});
    for (const bool wide : {false, true})
        send(BuildCaptureFrame, uint8_t{2}, wide, true);
    send(BuildStartPipeline, true);
    return digest;
}

// The fault argument is any callable that edits the default faults in place; one that does nothing
// gives an instrument without faults.
SimConfig Config(uint32_t seed, int chips, auto fault) {
    SimConfig config;
    config.seed = seed;
    config.chips = chips;
    fault(config.faults);
    return config;
}

// Recorded from the simulator before its encoding and noise were made faster: every seed, chip
// count and fault must keep giving exactly these replies.
TEST(SimulatedInstrument, RepliesMatchThoseRecordedForEverySeedAndFault) {
    const auto none = [](SimFaults&) {};
    // The counts can be checked by hand. An absent or failing chip answers a capture with one
    // reply instead of its rows, 68 fewer per round, so six rounds turn 1952 into 1544. Dropping
    // every 7th loses 278 of 1952 and leaves 1674. With two chips or fewer the remapped captures
    // of chip index 2 lose 34 more.
    const struct {
        const char* name;
        SimConfig config;
        ReplyDigest expected;
    } cases[] = {
        {"seed 1, 4 chips", Config(1, 4, none), {1952, 0x924803A48BE88CC7ull}},
        {"seed 2, 4 chips", Config(2, 4, none), {1952, 0x8EB05C7857510454ull}},
        {"seed 77, 3 chips", Config(77, 3, none), {1544, 0x64C9957CE6EEC9DEull}},
        {"seed 4294967295, 1 chip", Config(4294967295u, 1, none), {694, 0x3F1ADB4768601A59ull}},
        {"seed 12345, 2 chips", Config(12345, 2, none), {1102, 0x646F64682ECA9F62ull}},
        {"drop every 7th",
         Config(3, 4, [](SimFaults& f) { f.dropEveryNthReply = 7; }),
         {1674, 0xF692ED423D424930ull}},
        {"error on chip 2",
         Config(3, 4, [](SimFaults& f) { f.errorF1ChipIndex = 1; }),
         {1544, 0x62C5CA4A478E754Full}},
        {"bad check block 2",
         Config(3, 4, [](SimFaults& f) { f.badEepromCheckBlock = 2; }),
         {1952, 0xFFDB2D977D9B18BCull}},
        {"unplug after 900",
         Config(3, 4, [](SimFaults& f) { f.unplugAfterReports = 900; }),
         {900, 0xEF14B8F2B62D4716ull}},
        {"power saving",
         Config(3, 4, [](SimFaults& f) { f.powerSaving = true; }),
         {1952, 0x2AC24A532CE05999ull}},
        {"row chip out of range",
         Config(3, 4, [](SimFaults& f) { f.rowChipOutOfRange = true; }),
         {1952, 0x85E6BF8A153C0A3Cull}},
        {"row number out of range",
         Config(3, 4, [](SimFaults& f) { f.rowNumberOutOfRange = true; }),
         {1952, 0xCC9E46F3325DEB80ull}},
        {"EEPROM block out of range",
         Config(3, 4, [](SimFaults& f) { f.eepromBlockOutOfRange = true; }),
         {1952, 0x745CEDDDC70CACD4ull}},
    };
    for (const auto& c : cases) {
        const ReplyDigest got = DigestOfScript(c.config);
        // Count and hash are checked apart: a wrong count means lost or extra replies, a wrong
        // hash alone means changed bytes or order.
        EXPECT_EQ(got.replies, c.expected.replies) << c.name;
        EXPECT_EQ(got.hash, c.expected.hash)
            << c.name << ": 0x" << std::hex << std::uppercase << got.hash;
    }
}

}  // namespace
}  // namespace sorvain
