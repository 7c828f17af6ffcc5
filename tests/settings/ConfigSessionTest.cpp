/*
 * Exercises saving and loading of Config.json through a whole session with a recorded user
 * interface and transport. Detached tests look at state, page controls and file bytes; attached
 * ones also compare the frames that a load sends to the instrument. The helpers start the session
 * and then drop the messages, and when attached the frames, of the start itself, so that each test
 * sees just its own effects. Bad input is covered per value, per file and for a path that can't be
 * written.
 */
#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "settings/TrimText.h"
#include "support/FrameText.h"
#include "support/SessionFixture.h"

namespace sorvain {
namespace {

using namespace test::frame;
using Frames = std::vector<std::string>;

constexpr const char* kMissingText = "Can't find the configuration json file";

struct ConfigSession : test::SessionFixture {
    // The interface list has to be emptied before StartUp, which looks for the instrument.
    void StartDetached() {
        transport.interfaces.clear();
        session->StartUp();
        ui.messages.clear();
    }
    // The number of trim sections becomes the installed chip count, so the file must exist before
    // StartUp. The start's frames are taken and dropped here.
    void StartAttached(int chips) {
        WriteFile("Trim/trim.dat", test::TrimText(test::NumberedSections(chips)));
        session->StartUp();
        ASSERT_EQ(session->State().DeviceAttached, 1);
        TakeWritten();
        ui.messages.clear();
    }
    // Binary mode keeps the line end as written, which the byte comparisons rely on. A file that
    // can't be opened gives an empty string.
    std::string ConfigText() const {
        std::ifstream file(dir / "Config.json", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
};

TEST_F(ConfigSession, SaveOfTheStartingSettingsIsExact) {
    // Without a trim file the chip count stays at its starting value of 4; two sections make it 2,
    // and the saved text must follow.
    for (int sections : {0, 2}) {
        SCOPED_TRACE(sections);
        // The previous round's files would otherwise set the new session's chip count and values.
        std::filesystem::remove_all(dir / "Trim");
        std::filesystem::remove(dir / "Config.json");
        if (sections)
            WriteFile("Trim/trim.dat", test::TrimText(test::NumberedSections(sections)));
        MakeSession();
        StartDetached();
        session->SaveConfig();
        EXPECT_TRUE(ui.messages.empty());
        std::vector<std::string> names;
        // The Trim folder is passed over because only regular files count.
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"Config.json"});  // no temporary left over
        const std::string chips = sections ? "2" : "4";
        EXPECT_EQ(ConfigText(),
                  R"({"AddComma":0,"ChanMask1":1,"ChanMask2":0,"ChanMask3":0,"ChanMask4":0,)"
                  R"("ContrastSliderPos":0,"FrameSize":0,"GainMode":1,"IntTimeCh1":1.0,)"
                  R"("IntTimeCh2":1.0,"IntTimeCh3":1.0,"IntTimeCh4":1.0,"KineCount":10,)"
                  R"("KineTime":1,"NumChipsInstalled":)" +
                      chips +
                      R"(,"PipeMode":0,"ShowCaptureSetting":1,"ShowFrameAverage":1,)"
                      R"("ShowRowNum":1,"ShowTimeStamp":1,"TxBin1":15,"TxBin2":15,"TxBin3":15,)"
                      R"("TxBin4":15,"VFlip1":0,"VFlip2":0,"VFlip3":0,"VFlip4":0})"
                      "\n");
    }
}

TEST_F(ConfigSession, SavedSettingsLoadBackIntoStateAndBothPages) {
    StartDetached();
    // Times, and the bins below, differ per channel and from the starting values, so a swapped or
    // skipped channel shows up after the load.
    const float times[4] = {0.1f, 2.5f, 100.0f, 65000.0f};
    const int bins[4] = {0, 3, 9, 14};
    for (int n = 1; n <= 4; ++n) {
        session->OnSetIntTime(n, times[n - 1]);
        session->OnBinningSelected(n, bins[n - 1]);
    }
    ImagePage& image = session->Image();
    image.OnGainRadio(1);
    image.OnFrameSizeRadio(1);
    image.OnChannelBox(1, false);
    image.OnChannelBox(3, true);
    image.OnChannelBox(4, true);
    image.OnPipelineMode(true);
    image.OnContrastReleased(35);
    DisplayOptions options;
    options.m_bVFlip = {true, false, false, true};
    options.text = {false, false, false, false, true};
    image.OnDisplayPropertiesOk(options);
    session->OnKineticPropertiesOk(30, 200);
    // Set directly in the shared state, as there is no trim file here to supply a count.
    session->State().g_nChipsInstalled = 3;
    const Settings saved = session->CurrentSettings();
    session->SaveConfig();
    ASSERT_TRUE(ui.messages.empty());
    const std::string text = ConfigText();

    // A new session begins with starting values, so whatever matches afterwards came from the
    // file, which StartUp loads. The recorded texts and items are cleared for the same reason.
    MakeSession();
    ui.intTimeTexts.clear();
    ui.binningItems.clear();
    StartDetached();
    EXPECT_EQ(session->CurrentSettings(), saved);
    // The divisor isn't a key in the file. It has to be worked out again from the slider position:
    // 11 at 35, against 16 at the starting position 0.
    EXPECT_EQ(session->State().g_nContrastDivisor, 11);
    EXPECT_EQ(session->State().g_fIntTime[0], 0.1f);
    const SharedState& loaded = session->State();
    EXPECT_EQ(loaded.GainRadio(), 1);
    EXPECT_EQ(loaded.g_nFrameSize, 1);
    EXPECT_EQ(loaded.m_options, options);
    EXPECT_EQ(ui.controls.m_nGain, 1);
    EXPECT_EQ(ui.controls.m_nFrameSize, 1);
    EXPECT_TRUE(ui.controls.m_bPipeMode);
    EXPECT_EQ(ui.controls.chanSelected, (std::array<bool, 4>{false, false, true, true}));
    EXPECT_EQ(ui.controls.m_nContrastPos, 35);
    // The page shows times with two decimals, though the state keeps the full float.
    EXPECT_EQ(ui.intTimeTexts, (std::map<int, std::string>{
                                   {1, "0.10"}, {2, "2.50"}, {3, "100.00"}, {4, "65000.00"}}));
    EXPECT_EQ(ui.binningItems, (std::map<int, int>{{1, 0}, {2, 3}, {3, 9}, {4, 14}}));

    // Saving what was loaded writes the same bytes.
    session->SaveConfig();
    EXPECT_EQ(ConfigText(), text);
}

// Times, gain, binning and frame size, channel mask; the chip count is taken after the sends.
TEST_F(ConfigSession, LoadWhileAttachedResendsInLoadOrder) {
    for (int frameSize : {0, 1}) {
        SCOPED_TRACE(frameSize);
        std::filesystem::remove(dir / "Config.json");
        MakeSession();
        StartAttached(2);
        // With the remap on, the load has to resend the channel map along with the times, which
        // makes the order of its steps visible.
        ChannelMap remap;
        remap.m_bRemapEnable = 1;
        session->OnChannelMapClosed(remap);
        TakeWritten();
        WriteFile("Config.json", R"({"IntTimeCh1":2.0,"IntTimeCh2":3.0,"IntTimeCh3":4.0,)"
                                 R"("IntTimeCh4":5.0,"GainMode":0,"TxBin1":1,"TxBin2":2,)"
                                 R"("TxBin3":3,"TxBin4":4,"FrameSize":)" +
                                     std::to_string(frameSize) +
                                     R"(,"ChanMask1":1,"ChanMask2":0,"ChanMask3":1,)"
                                     R"("ChanMask4":1,"NumChipsInstalled":3})");
        session->LoadConfig();

        Frames e;
        // The first group already holds both 2.0 and 3.0, so the times are all stored before the
        // first one is sent. Its frame size is still 0 because the file's value is loaded in a
        // later step.
        const Frames mapAtTwelve{Map(0, 0, 0, 0, 2.0f), Map(1, 0, 1, 0, 3.0f), MapMode(1)};
        for (int n = 1; n <= 4; ++n) {
            e.insert(e.end(), mapAtTwelve.begin(), mapAtTwelve.end());
            // Channel n is selected as n - 1 and gets 1 + n: channel 1 gets 2.0, channel 4 gets
            // 5.0.
            e.insert(e.end(), {Select(n - 1), IntTime(1.0f + n)});
        }
        // Only chips 0 and 1 are addressed although the file says 3, as the session still counts
        // two at this point.
        e.insert(e.end(), {Select(0), Byte(kTypeGainSwitch, 0), Select(1), Byte(kTypeGainSwitch, 0),
                           Select(0), Byte(kTypeV20, 0x20), Select(1), Byte(kTypeV20, 0x21)});
        // Binning frames are expected only for frame size 0; with frame size 1 the load goes
        // straight on to the map.
        if (frameSize == 0) {
            for (int k = 0; k < 4; ++k)
                e.insert(e.end(), {Select(k), Byte(kTypeTxBin, k + 1)});
        }
        // Now the map carries the loaded frame size. The mask 0x0D has bits 0, 2 and 3 set for
        // channels 1, 3 and 4: 1 + 4 + 8 = 13.
        e.insert(e.end(), {Map(0, 0, 0, frameSize, 2.0f), Map(1, 0, 1, frameSize, 3.0f), MapMode(1),
                           Byte(kTypeChannelMask, 0x0D)});
        EXPECT_EQ(TakeWritten(), e);
        EXPECT_EQ(session->State().g_nChipsInstalled, 3);
        EXPECT_EQ(session->State().g_bLowGain, 0);
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(ConfigSession, GainModeTwoLoadsAsLowGainAndSavesAsOne) {
    StartDetached();
    // Moves away from low gain first; otherwise the session would hold the expected result before
    // the load.
    session->Image().OnGainRadio(1);
    ASSERT_EQ(session->State().g_bLowGain, 0);
    WriteFile("Config.json", R"({"GainMode":2})");
    session->LoadConfig();
    EXPECT_EQ(session->State().g_bLowGain, 1);
    EXPECT_EQ(session->State().GainRadio(), 0);
    EXPECT_EQ(ui.controls.m_nGain, 0);
    session->SaveConfig();
    // The load folds 2 into the low gain flag, so the original number isn't kept and the save
    // writes 1. The comma in the pattern rules out a longer number.
    EXPECT_NE(ConfigText().find(R"("GainMode":1,)"), std::string::npos) << ConfigText();
}

TEST_F(ConfigSession, HandEditedIntegrationTimesTheInstrumentCannotTakeAreKeptAndReported) {
    StartAttached(1);
    // Gives channel 2 a value other than the starting 1.0, to tell keeping the current time from
    // resetting it.
    session->OnSetIntTime(2, 7.0f);
    TakeWritten();
    WriteFile("Config.json", R"({"IntTimeCh1":-5,"IntTimeCh2":0,"IntTimeCh3":1e38,)"
                             R"("IntTimeCh4":0.1})");
    session->LoadConfig();
    // Channels 1 to 3 refuse -5, 0 and 1e38 and keep what they had, while channel 4 takes 0.1. One
    // bad value doesn't stop the rest of the file from loading.
    EXPECT_EQ(session->State().g_fIntTime, (std::array<float, 4>{1.0f, 7.0f, 1.0f, 0.1f}));
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_NE(ui.messages[0].text.find("IntTimeCh1"), std::string::npos);
    EXPECT_NE(ui.messages[2].text.find("IntTimeCh3"), std::string::npos);
    // Only the values kept or accepted reach the instrument.
    const Frames sent = TakeWritten();
    const Frames expected{Select(0), IntTime(1.0f), Select(1), IntTime(7.0f),
                          Select(2), IntTime(1.0f), Select(3), IntTime(0.1f)};
    // The times must be the very first frames sent; what the later load steps send isn't compared
    // here.
    EXPECT_TRUE(std::search(sent.begin(), sent.end(), expected.begin(), expected.end()) ==
                sent.begin());
}

TEST_F(ConfigSession, MissingFileIsReportedAndChangesNothing) {
    StartDetached();
    // A non-default time makes an unwanted reset to starting values visible in the comparison
    // below.
    session->OnSetIntTime(2, 7.0f);
    const Settings before = session->CurrentSettings();
    session->LoadConfig();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kMissingText);
    EXPECT_EQ(ui.messages[0].caption, "");
    EXPECT_EQ(session->CurrentSettings(), before);
}

TEST_F(ConfigSession, InvalidFileIsSilentAndChangesAndSendsNothing) {
    StartAttached(1);
    session->OnSetIntTime(2, 7.0f);
    TakeWritten();
    const Settings before = session->CurrentSettings();
    // A cut-off object, text that isn't JSON, an empty file, and valid JSON whose top level is an
    // array instead of an object.
    for (const char* text : {R"({"GainMode":0)", "GainMode=0", "", R"([{"GainMode":0}])"}) {
        SCOPED_TRACE(text);
        WriteFile("Config.json", text);
        // Cleared so that any text found after the load would mean the page was refreshed.
        ui.intTimeTexts.clear();
        session->LoadConfig();
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_TRUE(ui.intTimeTexts.empty());
        EXPECT_TRUE(TakeWritten().empty());
        EXPECT_EQ(session->CurrentSettings(), before);
    }
}

TEST_F(ConfigSession, SaveThatCannotBeWrittenIsReported) {
    // A regular file takes the place of the parent folder, so neither the folder nor the
    // configuration file can be created.
    WriteFile("blocker", "a file where a folder should be");
    SessionOptions options;
    options.configPath = dir / "blocker" / "Config.json";
    options.workingDir = dir;
    session = std::make_unique<Session>(transport, ui, timer, options);
    session->SaveConfig();
    ASSERT_EQ(ui.messages.size(), 1u);
    // Searching backwards from position 0 can match only there, so this tests the start of the
    // message. The path that follows is looked for separately.
    EXPECT_EQ(ui.messages[0].text.rfind("Can't save the configuration file ", 0), 0u)
        << ui.messages[0].text;
    EXPECT_NE(ui.messages[0].text.find(options.configPath.string()), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "blocker"));
}

}  // namespace
}  // namespace sorvain
