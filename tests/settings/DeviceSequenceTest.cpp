/*
 * Runs a session against a fake instrument that answers EEPROM reads, and follows it through
 * start, arrival and removal of devices. Calibration comes from a trim file when there is one,
 * otherwise from the EEPROM of each installed chip. After that the full settings go out, then the
 * firmware query. The tests compare the order of frames, the status texts shown and the trim data
 * kept. Chip count and trim file are read during StartUp, so a test has to write those files
 * before calling it.
 */
#include <gtest/gtest.h>

#include "calibration/TrimTestSupport.h"
#include "settings/TrimText.h"
#include "support/FakeInstrument.h"
#include "support/FrameText.h"
#include "support/SessionFixture.h"

namespace sorvain {
namespace {

using namespace test::frame;
using test::EepromChip;
using test::EepromReply;
using Frames = std::vector<std::string>;

// Four chips whose IDs and register values all differ.
std::map<int, EepromChip> FourChips() {
    const std::pair<char, uint16_t> ids[] = {{'A', 123}, {'B', 7}, {'C', 300}, {'D', 65535}};
    std::map<int, EepromChip> chips;
    // Adding the chip index to each base value gives chip 2, for example, a rampgen of 0x92 and a
    // v20lg of 0x42, so data stored under the wrong chip can't pass.
    for (int k = 0; k < 4; ++k) {
        EepromChip c;
        c.letter = ids[k].first;
        c.number = ids[k].second;
        c.rampgen = static_cast<uint8_t>(0x90 + k);
        c.range = static_cast<uint8_t>(0x02 + k);
        c.v20lg = static_cast<uint8_t>(0x40 + k);
        c.v20hg = static_cast<uint8_t>(0x50 + k);
        c.v15 = static_cast<uint8_t>(0x60 + k);
        chips[k] = c;
    }
    return chips;
}
// Letter and number joined, in the order of the ids in FourChips. The two lists must be changed
// together.
const char* const kIds[] = {"A123", "B7", "C300", "D65535"};

struct DeviceSequence : test::SessionFixture {
    test::FakeInstrument instrument;

    void SetUp() override {
        SessionFixture::SetUp();
        instrument.Attach(transport);
        // Loads the replies of all four chips. Tests with fewer installed chips rely on the
        // session not asking for the rest.
        instrument.Serve(FourChips());
    }
    void ConfigureChips(int chips) {
        WriteFile("Config.json", R"({"NumChipsInstalled":)" + std::to_string(chips) + "}");
    }
    // Only changes what the transport lists. The session notices when StartUp, OnDeviceArrival or
    // OnDeviceRemoval is called.
    void Unplug() { transport.interfaces.clear(); }
    void PlugIn() { transport.interfaces = {{"hid-0", kVendorId, kProductId, true}}; }
    // The frames a press of "Open KDR70 Device" sends now: the full settings.
    Frames SettingsFrames() {
        // Drops frames written earlier, so callers must take the ones they want to compare before
        // calling this.
        TakeWritten();
        session->OnOpenDevice();
        return TakeWritten();
    }
};

TEST_F(DeviceSequence, WithoutTrimFileEveryInstalledChipIsReadFromEeprom) {
    for (int chips = 1; chips <= 4; ++chips) {
        SCOPED_TRACE(chips);
        ConfigureChips(chips);
        MakeSession();
        ui.calibrationStatuses.clear();
        session->StartUp();
        // Has to come before TakeWritten, which removes the frames this reads.
        const auto settings = test::SettingsByChip(transport.written);
        const Frames frames = TakeWritten();

        Frames reads;
        std::string status = "Device Trim Loaded: ";
        for (int k = 0; k < chips; ++k) {
            reads.push_back(ReadEeprom(k));
            // Builds the expected text with blanks between IDs only: two chips give "Device Trim
            // Loaded: A123 B7".
            status += (k ? " " : "") + std::string(kIds[k]);
        }
        // Makes sure there is a frame after the reads, since the index below equals the chip
        // count.
        ASSERT_GT(frames.size(), reads.size());
        EXPECT_EQ(Frames(frames.begin(), frames.begin() + chips), reads);
        EXPECT_EQ(frames[chips], Reset());
        EXPECT_EQ(frames.back(), FwQuery());
        // The first status reports that there is no trim file, the second comes once the EEPROM
        // has been read.
        EXPECT_EQ(ui.calibrationStatuses,
                  (std::vector<std::string>{"Device Trim Data Not Loaded", status}));
        EXPECT_EQ(ui.deviceStatuses.back(), "KDR70 Device Detected");

        // The integer correction applies to the chips read; the others keep their defaults.
        const CTrimStore& store = session->TrimStore();
        EXPECT_TRUE(store.m_bEepromTrim);
        EXPECT_EQ(session->CalibrationSource(), TrimSource::Eeprom);
        std::map<int, int> rampgen, v20;
        for (int k = 0; k < 4; ++k) {
            // Version 2 marks a chip filled from EEPROM; 0 and an empty name are the defaults of
            // an untouched one.
            EXPECT_EQ(store.m_chips[k].Version, k < chips ? 2 : 0) << k;
            EXPECT_EQ(store.m_chips[k].ChipName, k < chips ? kIds[k] : "") << k;
            if (k < chips) {
                rampgen[k] = 0x90 + k;
                // The session starts in low gain, so V20 must come from v20lg, not from the 0x50
                // values of v20hg.
                v20[k] = 0x40 + k;
            }
        }
        // The settings that follow use the values just read.
        EXPECT_EQ(test::ByteGiven(settings, kTypeRampgen), rampgen);
        EXPECT_EQ(test::ByteGiven(settings, kTypeV20), v20);
    }
}

TEST_F(DeviceSequence, ChipWithAMissingBlockKeepsItsPreviousTrimAndIsLeftOut) {
    ConfigureChips(3);
    session->StartUp();
    ASSERT_EQ(ui.calibrationStatuses.back(), "Device Trim Loaded: A123 B7 C300");
    // Copied by value, because the second read works on the same store.
    const TrimChip before = session->TrimStore().m_chips[1];

    // Chip 2 now sends other data, and its last block under a number that has no slot.
    EepromChip other;
    other.letter = 'Z';
    other.number = 9;
    // Differs from the 0x91 read at first, so a partly applied image would show in the settings
    // frames below.
    other.rampgen = 0x11;
    const auto image = other.Image();
    instrument.eeprom[1] = {EepromReply(image, 0), EepromReply(image, 1), EepromReply(image, 2),
                            EepromReply(image, 3, std::nullopt, 4)};
    TakeWritten();
    // A device arrival makes the session read the chips again without a new start.
    session->OnDeviceArrival();

    EXPECT_EQ(ui.calibrationStatuses.back(), "Device trim loaded: A123 C300");
    EXPECT_TRUE(test::SameTrim(session->TrimStore().m_chips[1], before));
    // Chip 1 is missing from the status text, yet it still gets its settings, from the trim of the
    // earlier read.
    EXPECT_EQ(test::ByteGiven(test::SettingsByChip(transport.written), kTypeRampgen),
              (std::map<int, int>{{0, 0x90}, {1, 0x91}, {2, 0x92}}));
}

TEST_F(DeviceSequence, ChipWhoseRepliesNeverComeIsLeftOut) {
    ConfigureChips(2);
    // Only the replies are removed. The chip still counts as installed, so the session asks for it
    // and gets nothing back.
    instrument.eeprom.erase(1);
    session->StartUp();
    EXPECT_EQ(ui.calibrationStatuses.back(), "Device Trim Loaded: A123");
    // Nothing was read earlier in this session, so the trim left in place is the default one.
    EXPECT_TRUE(test::SameTrim(session->TrimStore().m_chips[1], TrimChip{}));
    EXPECT_EQ(session->TrimStore().m_chips[0].Version, 2);
}

TEST_F(DeviceSequence, NoChipLoadedSaysTrimNotLoaded) {
    ConfigureChips(2);
    // With no chip answering, the EEPROM isn't recorded as the calibration source and the trim
    // flag stays off.
    instrument.eeprom.clear();
    session->StartUp();
    EXPECT_EQ(ui.calibrationStatuses.back(), "Device Trim Data Not Loaded");
    EXPECT_FALSE(session->TrimStore().m_bEepromTrim);
    EXPECT_EQ(session->CalibrationSource(), TrimSource::None);
    EXPECT_EQ(session->TrimStore().m_chips[0].Version, 0);
}

TEST_F(DeviceSequence, ArrivalWithoutTrimFileReadsEepromThenSettingsAndFirmware) {
    ConfigureChips(2);
    // The session starts without the instrument, so the reads seen later can only come from the
    // arrival.
    Unplug();
    session->StartUp();
    ASSERT_EQ(ui.firmwareTexts.back(), "Device not detected");
    PlugIn();
    session->OnDeviceArrival();
    const Frames arrival = TakeWritten();

    EXPECT_EQ(ui.calibrationStatuses.back(), "Device trim loaded: A123 B7");
    EXPECT_EQ(session->State().DeviceAttached, 1);
    ASSERT_GE(arrival.size(), 3u);
    EXPECT_EQ(arrival[0], ReadEeprom(0));
    EXPECT_EQ(arrival[1], ReadEeprom(1));
    EXPECT_EQ(arrival.back(), FwQuery());
    // Between the two reads and the final query lies exactly what the open button sends. Both
    // sides use the trim just read, so they have to match frame for frame.
    EXPECT_EQ(Frames(arrival.begin() + 2, arrival.end() - 1), SettingsFrames());
    EXPECT_EQ(ui.firmwareTexts.back(), session->State().FwVersionText);
    EXPECT_EQ(ui.firmwareTexts.back().rfind("FW Version:", 0), 0u);
}

TEST_F(DeviceSequence, ArrivalWithTrimFileReadsNoEeprom) {
    WriteFile("Trim/trim.dat", test::TrimText(test::NumberedSections(2)));
    Unplug();
    session->StartUp();
    // Kept to show that the arrival adds no calibration status when the trim comes from a file.
    const auto statuses = ui.calibrationStatuses;
    PlugIn();
    session->OnDeviceArrival();
    Frames arrival = TakeWritten();

    ASSERT_FALSE(arrival.empty());
    EXPECT_EQ(arrival.back(), FwQuery());
    // The firmware query isn't part of what the open button sends, so it is taken off before the
    // comparison.
    arrival.pop_back();
    EXPECT_EQ(arrival, SettingsFrames());
    EXPECT_EQ(ui.calibrationStatuses, statuses);
}

TEST_F(DeviceSequence, AnotherDeviceComingOrGoingReopensTheInstrument) {
    WriteFile("Trim/trim.dat", test::TrimText(test::NumberedSections(2)));
    session->StartUp();
    const Frames startUp = TakeWritten();

    // The interface list hasn't changed, so this stands for some other device being plugged in.
    session->OnDeviceArrival();
    EXPECT_EQ(transport.opened.size(), 2u);
    EXPECT_EQ(TakeWritten(), startUp);  // settings and firmware query again

    // The instrument is still listed, so it is opened a third time and stays attached, but this
    // time no frames are sent.
    session->OnDeviceRemoval();
    EXPECT_EQ(transport.opened.size(), 3u);
    EXPECT_TRUE(transport.written.empty());
    EXPECT_EQ(session->State().DeviceAttached, 1);
    EXPECT_EQ(session->State().DeviceFound, 1);
}

TEST_F(DeviceSequence, RemovalOfTheInstrumentDetachesIt) {
    WriteFile("Trim/trim.dat", test::TrimText(test::NumberedSections(1)));
    session->StartUp();
    TakeWritten();
    Unplug();
    session->OnDeviceRemoval();

    EXPECT_EQ(session->State().DeviceAttached, 0);
    EXPECT_EQ(session->State().DeviceFound, 0);
    EXPECT_FALSE(transport.open);
    EXPECT_EQ(ui.deviceStatuses.back(), "Device Not Detected");
    // Leaves only the status of the arrival below for the last check.
    ui.deviceStatuses.clear();
    // The new time must not reach the transport while detached; the check after the arrival covers
    // this call too.
    session->OnSetIntTime(1, 5.0f);
    // Another device arriving while the instrument is away changes nothing but the status.
    session->OnDeviceArrival();
    EXPECT_TRUE(transport.written.empty());
    EXPECT_EQ(session->State().DeviceAttached, 0);
    EXPECT_EQ(ui.deviceStatuses, std::vector<std::string>{"Device Not Detected"});
}

TEST_F(DeviceSequence, FreshStartHasTheStartingValues) {
    Unplug();
    // Neither a configuration nor a trim file exists in this test, so the values below are the
    // built-in ones.
    session->StartUp();
    const SharedState& s = session->State();
    EXPECT_EQ(s.g_nChipsInstalled, 4);
    EXPECT_EQ(s.g_bChanSelected, (std::array<int32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(s.g_bLowGain, 1);
    EXPECT_EQ(s.g_nFrameSize, 0);
    EXPECT_EQ(s.g_nTxBin, (std::array<int32_t, 4>{15, 15, 15, 15}));
    EXPECT_EQ(s.g_fIntTime, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(s.g_nKineticMaxCount, 10);
    EXPECT_EQ(s.g_nKineticInterval, 1);
    EXPECT_EQ(s.g_nContrastDivisor, 16);
    EXPECT_EQ(s.g_bPowerOn, 1);
    EXPECT_EQ(s.g_bChannelRemap, 0);
    EXPECT_EQ(s.g_bTrimFileLoaded, 0);
    // The shared state points at the session's own trim store, not at a copy.
    EXPECT_EQ(s.g_pTrimStore, &session->TrimStore());
    EXPECT_EQ(session->CurrentSettings(), Settings{});
    EXPECT_EQ(ui.controls.chanEnabled, (std::array<bool, 4>{true, true, true, true}));
}

TEST_F(DeviceSequence, TrimFileSectionsReplaceTheConfiguredChipCount) {
    struct Case {
        // The section count wins whether it lowers the configured count, 4 to 2, or raises it, 1
        // to 3. With no trim file the configured 3 stays.
        int configured, sections, expected;
    } cases[] = {{4, 2, 2}, {1, 3, 3}, {3, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        // The last case needs a start without a trim file, so the one from the case before has to
        // go.
        std::filesystem::remove_all(dir / "Trim");
        if (c.sections)
            WriteFile("Trim/trim.dat", test::TrimText(test::NumberedSections(c.sections)));
        ConfigureChips(c.configured);
        MakeSession();
        Unplug();
        session->StartUp();
        EXPECT_EQ(session->State().g_nChipsInstalled, c.expected);
        // Channel n can be chosen only if chip n is installed: with two sections, channel 2 is
        // enabled and channels 3 and 4 are not.
        for (int n = 2; n <= 4; ++n)
            EXPECT_EQ(ui.controls.chanEnabled[n - 1], n <= c.expected) << n;
    }
}

}  // namespace
}  // namespace sorvain
