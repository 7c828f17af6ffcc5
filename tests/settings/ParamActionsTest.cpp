/*
 * Drives a session through its settings handlers (integration time, binning, channel map, frame
 * size) over a recording transport and UI sink, and checks the frames written, the texts shown and
 * the values stored. Most tests start attached or detached, drop what earlier steps sent, perform
 * a user action and compare the frames in order. Handlers and UI maps number channels from 1,
 * while chip selections and the `State()` arrays count from 0, hence the `- 1` in the
 * expectations. A dialog result of `std::nullopt` means the user cancelled.
 */
#include <gtest/gtest.h>

#include "settings/TrimText.h"
#include "support/FrameText.h"
#include "support/SessionFixture.h"

namespace sorvain {
namespace {

using namespace test::frame;
using test::ChipsGiven;
using test::SettingsByChip;
using Frames = std::vector<std::string>;

// The two start helpers bring the session to a known state with empty records, so a test's
// expectations cover its own actions. `ExpectNothingSent` belongs with `StartDetached`, which
// fills the status list it compares against.
struct ParamActions : test::SessionFixture {
    // Starts with an instrument and a trim file of `chips` sections, then forgets what the
    // start-up sent and showed.
    void StartAttached(int chips = 4) {
        // The trim file has to be in place before `StartUp`, which loads it; its number of
        // sections is also the number of chips treated as installed.
        WriteFile("Trim/trim.dat", test::TrimText(test::NumberedSections(chips)));
        session->StartUp();
        ASSERT_EQ(session->State().DeviceAttached, 1);
        TakeWritten();
        ui.messages.clear();
        ui.intTimeTexts.clear();
        ui.binningSelections.clear();
    }
    void StartDetached() {
        // With no interface listed, `StartUp` finds no instrument. Clearing the list afterwards
        // would leave the session attached.
        transport.interfaces.clear();
        session->StartUp();
        ASSERT_EQ(session->State().DeviceAttached, 0);
        ui.messages.clear();
        ui.intTimeTexts.clear();
        // Taken after the start-up, which may itself add status lines; from here on one more line
        // means that a write was tried.
        detachedStatuses = ui.deviceStatuses;
    }
    // No frame reached the transport, and none was tried: a write without an instrument would
    // have reported its failure in the device status line.
    void ExpectNothingSent() {
        EXPECT_TRUE(transport.written.empty());
        EXPECT_EQ(ui.deviceStatuses, detachedStatuses);
    }
    std::vector<std::string> detachedStatuses;
    // A map that differs from the default in the enable flag alone, so the rows expected later are
    // the default ones: 0, 0, 0 and 1, 0, 1.
    ChannelMap RemapOn() {
        ChannelMap map;
        map.m_bRemapEnable = 1;
        return map;
    }
};

TEST_F(ParamActions, SetOkStoresShowsAndSendsToTheChannelsChip) {
    StartAttached();
    // 3.14159 tells the display from the value: the text is rounded to 3.14, while the stored and
    // sent times keep the full float.
    struct Case {
        int channel;
        float ms;
        const char* shown;
    } cases[] = {
        {1, 3.14159f, "3.14"}, {2, 65000.0f, "65000.00"}, {3, 1.0f, "1.00"}, {4, 250.5f, "250.50"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        session->OnSetIntTime(c.channel, c.ms);
        // The selection has to come first, because the time frame names no chip itself. Channel 3,
        // for example, gives `Select(2)` and then its time.
        EXPECT_EQ(TakeWritten(), (Frames{Select(c.channel - 1), IntTime(c.ms)}));
        EXPECT_EQ(ui.intTimeTexts[c.channel], c.shown);
        EXPECT_EQ(session->State().g_fIntTime[c.channel - 1], c.ms);
    }
}

TEST_F(ParamActions, SetCancelResendsTheUnchangedValue) {
    StartAttached();
    session->OnSetIntTime(2, 40.0f);
    // Drops the frames and the text of the first set, so the ones checked below can come from the
    // cancel alone.
    TakeWritten();
    ui.intTimeTexts.clear();

    session->OnSetIntTime(2, std::nullopt);
    EXPECT_EQ(TakeWritten(), (Frames{Select(1), IntTime(40.0f)}));
    EXPECT_EQ(ui.intTimeTexts[2], "40.00");
    EXPECT_EQ(session->State().g_fIntTime[1], 40.0f);
}

TEST_F(ParamActions, WithoutInstrumentSetAndBinningStoreAndShowButSendNothing) {
    StartDetached();
    session->OnSetIntTime(3, 8.5f);
    // Cancelling still refreshes the text, so channel 1 appears in the map below with the 1.00 it
    // started with, while channels 2 and 4 have no entry.
    session->OnSetIntTime(1, std::nullopt);
    session->OnBinningSelected(4, 6);

    ExpectNothingSent();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(session->State().g_fIntTime[2], 8.5f);
    EXPECT_EQ(ui.intTimeTexts, (std::map<int, std::string>{{1, "1.00"}, {3, "8.50"}}));
    EXPECT_EQ(session->State().g_nTxBin[3], 6);
}

TEST_F(ParamActions, WithRemapOnEverySetIsPrecededByTheWholeMap) {
    StartAttached();
    session->OnChannelMapClosed(RemapOn());
    TakeWritten();
    // Mirrors the session's times, which start at 1 ms, so the expected rows can be built from
    // whatever has been set so far.
    float times[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        // Updated before the comparison because the map rows already carry the new time. At n = 2
        // they hold 10 and 20; at n = 3 they stay at 10 and 20, and 30 travels in the time frame
        // alone.
        times[n - 1] = 10.0f * n;
        session->OnSetIntTime(n, times[n - 1]);
        // The rows carry channels 1 and 2 as they are now, the new value included.
        EXPECT_EQ(TakeWritten(), (Frames{Map(0, 0, 0, 0, times[0]), Map(1, 0, 1, 0, times[1]),
                                         MapMode(1), Select(n - 1), IntTime(times[n - 1])}));
    }
}

TEST_F(ParamActions, BinningListSelectsTheChipAndSendsTheValue) {
    StartAttached();
    // Covers both ends of the list, 0 and 15, with a different value for each channel, so a
    // mixed-up chip or index shows.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 7}, {3, 9}, {4, 15}};
    for (const auto& [channel, value] : cases) {
        SCOPED_TRACE(channel);
        session->OnBinningSelected(channel, value);
        EXPECT_EQ(TakeWritten(), (Frames{Select(channel - 1), Byte(kTypeTxBin, value)}));
        EXPECT_EQ(session->State().g_nTxBin[channel - 1], value);
    }
}

// Chip registers and gain go to the installed chips only; times and binning to all four.
TEST_F(ParamActions, AllSettingsWithTwoChipsSplitPerChipAndPerChannelSettings) {
    // Distinct values per channel make a swapped channel visible in the maps below.
    WriteFile("Config.json", R"({"GainMode":0,"IntTimeCh1":2.0,"IntTimeCh2":3.0,)"
                             R"("IntTimeCh3":4.0,"IntTimeCh4":5.0,)"
                             R"("TxBin1":1,"TxBin2":2,"TxBin3":3,"TxBin4":4})");
    StartAttached(2);
    session->OnOpenDevice();
    // `StartAttached` emptied the record, so this holds the transfer made by `OnOpenDevice` and
    // nothing from the start-up.
    const auto settings = SettingsByChip(transport.written);

    for (uint8_t type : {kTypeRampgen, kTypeRange, kTypeGainSwitch, kTypeV20, kTypeV15}) {
        SCOPED_TRACE(static_cast<int>(type));
        EXPECT_EQ(ChipsGiven(settings, type), (std::vector<int>{0, 1}));
    }
    EXPECT_EQ(ChipsGiven(settings, kTypeIntTime), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(test::ByteGiven(settings, kTypeTxBin),
              (std::map<int, int>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
    // High gain: the switch is off and V20 takes each chip's high-gain value.
    EXPECT_EQ(test::ByteGiven(settings, kTypeGainSwitch), (std::map<int, int>{{0, 0}, {1, 0}}));
    // The values come from `NumberedSections`, which gives chip s the high-gain V20 value 0x20 +
    // s; the low-gain ones would be 0x10 and 0x11.
    EXPECT_EQ(test::ByteGiven(settings, kTypeV20), (std::map<int, int>{{0, 0x20}, {1, 0x21}}));
    EXPECT_EQ(test::FloatGiven(settings, kTypeIntTime),
              (std::map<int, float>{{0, 2.0f}, {1, 3.0f}, {2, 4.0f}, {3, 5.0f}}));
}

TEST_F(ParamActions, WideFramesSendNoBinningAndLeaveListsThreeAndFourAsTheyWere) {
    for (int frameSize : {0, 1}) {
        SCOPED_TRACE(frameSize);
        // The transport and UI records outlive the session, so the second round would otherwise
        // see the first round's frames and list items.
        transport.written.clear();
        ui.binningItems.clear();
        WriteFile("Config.json", R"({"FrameSize":)" + std::to_string(frameSize) +
                                     R"(,"TxBin1":1,"TxBin2":2,"TxBin3":3,"TxBin4":4})");
        // A fresh session per round, made after the file is written, keeps the first frame size
        // from carrying over into the second.
        MakeSession();
        StartAttached();
        session->OnOpenDevice();
        const auto sentTo = ChipsGiven(SettingsByChip(transport.written), kTypeTxBin);
        if (frameSize == 1) {
            EXPECT_TRUE(sentTo.empty());
            // The first two lists show item 15; three and four keep what the load selected.
            EXPECT_EQ(ui.binningItems, (std::map<int, int>{{1, 15}, {2, 15}, {3, 3}, {4, 4}}));
        } else {
            EXPECT_EQ(sentTo, (std::vector<int>{0, 1, 2, 3}));
            EXPECT_EQ(ui.binningItems, (std::map<int, int>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
        }
        // Showing item 15 changes the lists alone: the configured values stay stored in both
        // rounds.
        EXPECT_EQ(session->State().g_nTxBin, (std::array<int32_t, 4>{1, 2, 3, 4}));
    }
}

TEST_F(ParamActions, ChannelMapIsRefusedWithoutInstrument) {
    StartDetached();
    EXPECT_FALSE(session->CanOpenChannelMap());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "KDR70 Device Not Attached");
    EXPECT_EQ(ui.messages[0].caption, "");
    ExpectNothingSent();
}

TEST_F(ParamActions, ChannelMapIsSentOnOkAndAgainUnchangedOnCancel) {
    StartAttached();
    ASSERT_TRUE(session->CanOpenChannelMap());
    // Cancelling before any edit sends the default map, with `MapMode(0)` because remapping is
    // off.
    session->OnChannelMapClosed(std::nullopt);
    EXPECT_EQ(TakeWritten(), (Frames{Map(0, 0, 0, 0, 1.0f), Map(1, 0, 1, 0, 1.0f), MapMode(0)}));
    EXPECT_EQ(session->State().g_bChannelRemap, 0);

    // Both rows on the same chip are sent as they are.
    const ChannelMap edited{7, 3, 2, 5, 3, 3, 1};
    session->OnChannelMapClosed(edited);
    const Frames sent{Map(7, 3, 2, 0, 1.0f), Map(5, 3, 3, 0, 1.0f), MapMode(1)};
    EXPECT_EQ(TakeWritten(), sent);
    EXPECT_EQ(session->Params().Map(), edited);
    EXPECT_EQ(session->State().g_bChannelRemap, 1);

    // The cancel has to repeat the edited map, not the default one from the start.
    session->OnChannelMapClosed(std::nullopt);
    EXPECT_EQ(TakeWritten(), sent);
    EXPECT_EQ(session->Params().Map(), edited);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ParamActions, MapRowsCarryFrameSizeAndChannelOneAndTwoTimesAsSent) {
    StartAttached();
    session->OnSetIntTime(1, 3.5f);
    session->OnSetIntTime(2, 4.25f);
    session->OnSetIntTime(3, 9.0f);  // channel 3 travels in no row
    session->Image().OnFrameSizeRadio(1);
    // Drops the frames of the time and frame size changes, leaving the map transfer to be compared
    // alone.
    TakeWritten();

    session->OnChannelMapClosed(RemapOn());
    EXPECT_EQ(TakeWritten(), (Frames{Map(0, 0, 0, 1, 3.5f), Map(1, 0, 1, 1, 4.25f), MapMode(1)}));

    // Back to 12x12: binning first, then the map again with the new frame size.
    session->Image().OnFrameSizeRadio(0);
    // No binning was selected in this test, so the four chips are each selected and given 15
    // before the map follows.
    Frames expected;
    for (int k = 0; k < 4; ++k) {
        expected.push_back(Select(k));
        expected.push_back(Byte(kTypeTxBin, 15));
    }
    expected.insert(expected.end(), {Map(0, 0, 0, 0, 3.5f), Map(1, 0, 1, 0, 4.25f), MapMode(1)});
    EXPECT_EQ(TakeWritten(), expected);
}

}  // namespace
}  // namespace sorvain
