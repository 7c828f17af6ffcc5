#include <gtest/gtest.h>

#include "CaptureFixture.h"

namespace sorvain {
namespace {

using test::CaptureFixture;
using test::FrameText;
using test::FrameValues;
using test::StoreOf;
using test::TextContext;
using test::Values;

struct CaptureTest : CaptureFixture {};

// The whole output of one chip's frame, written out once by hand: the values, the row numbers,
// the average and the capture-settings line with the injected clock.
TEST_F(CaptureTest, OneChipFrameTextIsExact) {
    ASSERT_NO_FATAL_FAILURE(Start(1, test::ConfigText({1, 0, 0, 0}, 0)));
    Page().OnCapture();
    const std::string expected =
        "\r\nChip #1\r\n"
        "13 16 19 22 25 28 31 34 37 40 43 46  0\r\n"
        "18 21 897 27 30 33 36 39 42 45 48 51  1\r\n"
        "23 26 29 32 35 38 41 44 47 50 53 56  2\r\n"
        "28 31 34 37 40 43 46 49 52 55 58 61  3\r\n"
        "33 36 39 42 45 48 51 54 57 60 63 66  4\r\n"
        "38 41 44 47 50 53 56 59 62 65 68 21  5\r\n"
        "43 46 49 52 55 58 61 64 67 20 23 26  6\r\n"
        "48 51 54 57 60 63 16 19 22 25 28 31  7\r\n"
        "53 56 59 62 15 18 21 24 27 30 33 36  8\r\n"
        "58 11 14 17 20 23 26 29 32 35 38 41  9\r\n"
        "13 16 19 22 25 28 31 34 37 40 43 46  10\r\n"
        "18 21 24 27 30 33 36 39 42 45 48 51  11 Frame average44\r\n"
        "Temp (C): 25.50  Int time(ms): 1.0   Gain: Low   Resolution: 12(X)"
        " Time: 2026-12-15_090507\r\n";
    EXPECT_EQ(ui.output, expected);
    // The text builder the other tests use agrees with the hand-written text.
    EXPECT_EQ(FrameText(1, FrameValues(1, 1, 12, 0), TextContext{1}), expected);
}

// Every chip count, both frame sizes, with and without remap: the frames sent, the text, the
// whole store and the painted image.
TEST_F(CaptureTest, EveryChipCountFrameSizeAndRemap) {
    for (int chips = 1; chips <= 4; ++chips) {
        for (bool wide : {false, true}) {
            for (bool remap : {false, true}) {
                SCOPED_TRACE(std::to_string(chips) + " chips, " + (wide ? "24" : "12") +
                             (remap ? ", remapped" : ""));
                ASSERT_NO_FATAL_FAILURE(
                    Start(chips, test::ConfigText(test::FirstChannels(chips), wide ? 1 : 0)));
                if (remap) {
                    ASSERT_NO_FATAL_FAILURE(EnableRemap());
                }
                Page().OnCapture();

                const int width = wide ? 24 : 12;
                std::vector<std::string> frames = TemperatureFrames();
                std::string text;
                std::map<int, Values> drawn;
                for (int k = 0; k < chips; ++k) {
                    frames.push_back(CaptureHex(k, wide, remap));
                    // Remapped rows are stored under the chip they name but corrected with the
                    // first chip's calibration.
                    const Values v = FrameValues(k + 1, remap ? 1 : k + 1, width, 0);
                    text += FrameText(k + 1, v, TextContext{chips});
                    drawn[k] = v;
                }
                EXPECT_EQ(TakeWritten(), frames);
                EXPECT_EQ(ui.output, text);
                EXPECT_TRUE(ui.messages.empty());
                for (int j = 0; j < 4; ++j)
                    EXPECT_EQ(State().g_FrameData[j], j < chips ? StoreOf(drawn[j]) : ChipFrame{})
                        << "chip " << j + 1;
                EXPECT_EQ(State().g_FrameSum, (std::array<int64_t, 5>{}));
                EXPECT_EQ(ui.repaints, 1);
                EXPECT_TRUE(
                    test::SameImage(ui.lastImage, test::ExpectedImage(chips, width, 2, drawn)));
                EXPECT_EQ(ui.lastArea, (ImageSize{336, chips == 2 ? 168 : 336}));
            }
        }
    }
}

TEST_F(CaptureTest, PipelineModeStartsThePipelineFirst) {
    for (int frameSize : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(Start(1, test::ConfigText({1, 0, 0, 0}, frameSize)));
        Page().OnPipelineMode(true);
        Page().OnCapture();
        const std::vector<std::string> sent = TakeWritten();
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[0], frameSize == 0 ? "AA 02 02 F2 03 F9 17 17" : "AA 02 02 F2 13 09 17 17");
        EXPECT_EQ(sent[3], CaptureHex(0, frameSize == 1, false));
        EXPECT_EQ(ui.repaints, 1);
    }
}

TEST_F(CaptureTest, HighGainUsesTheHighGainOffsetsAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(Start(2, test::ConfigText({1, 1, 0, 0}, 0)));
    Page().OnGainRadio(1);
    Page().OnCapture();
    std::string text;
    for (int c = 1; c <= 2; ++c) {
        const Values v = FrameValues(c, c, 12, 0, false);
        text += FrameText(c, v, TextContext{2, "High"});
        EXPECT_EQ(State().g_FrameData[c - 1], StoreOf(v));
    }
    EXPECT_EQ(ui.output, text);
}

// The three refusals, in their order, for both actions that capture: nothing is sent, no text
// appears and no series starts.
TEST_F(CaptureTest, GuardsRefuseInOrder) {
    struct Case {
        const char* name;
        bool instrument;
        std::array<int, 4> channels;
        bool powerOn;
        const char* text;
    };
    const Case cases[] = {
        {"no instrument", false, {1, 0, 0, 0}, true, "KDR70 Device Not Attached"},
        {"no instrument, no channel", false, {0, 0, 0, 0}, true, "KDR70 Device Not Attached"},
        {"no channel", true, {0, 0, 0, 0}, true, "All channels not selected"},
        {"no channel, power saving", true, {0, 0, 0, 0}, false, "All channels not selected"},
        {"power saving",
         true,
         {1, 1, 0, 0},
         false,
         "In power saving mode. Exit power saving first..."},
    };
    for (const Case& c : cases) {
        for (bool kinetic : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (kinetic ? ", Kinetic Capture" : ", Capture"));
            transport.interfaces.clear();
            if (c.instrument)
                transport.interfaces.push_back({"hid-0", kVendorId, kProductId, true});
            powerOn = c.powerOn;
            ASSERT_NO_FATAL_FAILURE(Start(2, test::ConfigText(c.channels, 0)));
            if (kinetic)
                Page().StartKineticCapture();
            else
                Page().OnCapture();
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, c.text);
            EXPECT_EQ(ui.messages[0].caption, "");
            EXPECT_TRUE(TakeWritten().empty());
            EXPECT_EQ(ui.output, "");
            EXPECT_EQ(ui.repaints, 0);
            EXPECT_EQ(timer.starts, 0);
            EXPECT_EQ(State().g_nKineticFrames, 0);
            EXPECT_FALSE(std::filesystem::exists(dir / "KineticData"));
        }
    }
}

TEST_F(CaptureTest, OnlyTickedChannelsOfInstalledChipsAreRequested) {
    // Four chips, only "Ch3": only chip 3 is asked, stored and drawn; chip 3 is not the last
    // chip, so its frame has no capture-settings line.
    ASSERT_NO_FATAL_FAILURE(Start(4, test::ConfigText({0, 0, 1, 0}, 0)));
    Page().OnCapture();
    std::vector<std::string> frames = TemperatureFrames();
    frames.push_back("AA 02 0C 22 FF 00 00 00 00 00 00 00 00 00 00 2F 17 17");
    EXPECT_EQ(TakeWritten(), frames);
    const Values v = FrameValues(3, 3, 12, 0);
    EXPECT_EQ(ui.output, FrameText(3, v, TextContext{4}));
    EXPECT_EQ(State().g_FrameData[2], StoreOf(v));
    for (int j : {0, 1, 3})
        EXPECT_EQ(State().g_FrameData[j], ChipFrame{});
    EXPECT_TRUE(test::SameImage(ui.lastImage, test::ExpectedImage(4, 12, 2, {{2, v}})));

    // Two chips with "Ch3" and "Ch4" only: nothing is requested and the picture stays black.
    ASSERT_NO_FATAL_FAILURE(Start(2, test::ConfigText({0, 0, 1, 1}, 0)));
    Page().OnCapture();
    EXPECT_EQ(TakeWritten(), TemperatureFrames());
    EXPECT_EQ(ui.output, "");
    EXPECT_TRUE(test::SameImage(ui.lastImage, test::ExpectedImage(2, 12, 2, {})));
}

TEST_F(CaptureTest, ReadFailureOnChipTwoStopsAndDrawsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(4, test::ConfigText({1, 1, 1, 1}, 0)));
    Page().OnCapture();
    ASSERT_EQ(ui.repaints, 1);
    const MemoryImage shown = ui.lastImage;
    TakeWritten();
    ui.ClearOutput();

    failChipIndex = 1;
    rowsBeforeFailure = 5;
    Page().OnCapture();
    std::vector<std::string> frames = TemperatureFrames();
    frames.push_back(CaptureHex(0, false, false));
    frames.push_back(CaptureHex(1, false, false));
    EXPECT_EQ(TakeWritten(), frames);
    EXPECT_EQ(ui.deviceStatuses.back(), "ReadFile timeout");

    // The rows that did arrive are in the text and in the store, and the frame is marked as
    // incomplete, once; the rest of chip 2 holds no stale rows, and chips 3 and 4 keep the first
    // capture's frames.
    const Values chip1 = FrameValues(1, 1, 12, 1);
    Values chip2 = FrameValues(2, 2, 12, 1);
    EXPECT_EQ(ui.output, FrameText(1, chip1, TextContext{4}) + FrameText(2, chip2, {4}, 5) +
                             "Chip #2 frame incomplete: 5 of 12 rows, left out of every "
                             "average\r\n");
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{
                  "Incomplete frames, left out of every average: chip 2 (5 of 12 rows)",
                  "Instrument lost (timed out) at chip 2; not taken: chips 3, 4"}));
    for (size_t r = 5; r < chip2.size(); ++r)
        std::fill(chip2[r].begin(), chip2[r].end(), 0);
    EXPECT_EQ(State().g_FrameData[0], StoreOf(chip1));
    EXPECT_EQ(State().g_FrameData[1], StoreOf(chip2));
    EXPECT_EQ(State().g_FrameData[2], StoreOf(FrameValues(3, 3, 12, 0)));
    EXPECT_EQ(State().g_FrameData[3], StoreOf(FrameValues(4, 4, 12, 0)));
    // The picture made for this capture holds nothing drawn, and the screen shows it so, with no
    // frame to read or mark: it is what "Save Image" writes.
    EXPECT_EQ(ui.repaints, 2);
    EXPECT_FALSE(test::SameImage(ui.lastImage, shown));
    EXPECT_TRUE(test::SameImage(ui.lastImage, test::ExpectedImage(4, 12, 2, {})));
    EXPECT_TRUE(test::SameImage(Page().Image(), test::ExpectedImage(4, 12, 2, {})));
    for (const auto& chip : ui.lastContent.chips)
        EXPECT_FALSE(chip.has_value());

    // The link the time-out closed stays closed until the next search: the next capture is
    // refused as for an instrument not attached, instead of failing silently at its first write.
    Page().OnCapture();
    EXPECT_EQ(TakeWritten(), std::vector<std::string>{});
    EXPECT_EQ(ui.MessageTexts().back(), "KDR70 Device Not Attached");
}

// The partial sum of a frame cut short counts neither in the next frame's average nor in a
// series' average block.
TEST_F(CaptureTest, AFrameCutShortLeavesNothingInTheNextAverages) {
    ASSERT_NO_FATAL_FAILURE(Start(4, test::ConfigText({1, 1, 0, 0}, 0)));
    failChipIndex = 1;
    rowsBeforeFailure = 5;
    Page().OnCapture();  // chip 2's frame 0 stops after five rows
    failChipIndex = -1;
    session->OnOpenDevice();
    ui.ClearOutput();
    Page().OnCapture();
    EXPECT_EQ(ui.output, FrameText(1, FrameValues(1, 1, 12, 1), TextContext{4}) +
                             FrameText(2, FrameValues(2, 2, 12, 1), TextContext{4}));

    // A one-frame series whose frame stops after three rows: an incomplete frame counts in no
    // average, so the block holds nothing.
    failChipIndex = 1;
    rowsBeforeFailure = 3;
    Page().OnCapture();  // another cut-short frame just before the series
    session->OnOpenDevice();
    Page().StartKineticCapture();
    Page().StopKineticCapture();
    const Values averages(12, std::vector<int32_t>(12, 0));
    EXPECT_NE(ui.output.find(test::AverageBlock(2, averages)), std::string::npos) << ui.output;
}

// Each reply's type fixes its row width: 12-wide rows answering a 24x24 request are stored,
// corrected and printed as a 12x12 frame.
TEST_F(CaptureTest, RowWidthFollowsTheReplyType) {
    ASSERT_NO_FATAL_FAILURE(Start(1, test::ConfigText({1, 0, 0, 0}, 1)));
    transport.responder = [](const Packet& frame) {
        if (!test::AsFrameRequest(frame))
            return std::vector<Packet>{test::Echo(frame)};
        return test::FrameReplies({0, 12, 0x03},
                                  [](int c, int r, int i) { return test::Raw(c, r, i, 0); });
    };
    Page().OnCapture();
    const Values v = FrameValues(1, 1, 12, 0);
    EXPECT_EQ(State().g_nFrameWidth, 12);
    EXPECT_EQ(State().g_FrameData[0], StoreOf(v));
    // The temperature query is answered by the echo here: 0 degrees.
    std::string text = FrameText(1, v, TextContext{1});
    text.replace(text.find(test::kTemperatureText), 5, "0.00");
    EXPECT_EQ(ui.output, text);
}

// Rows naming a row outside 0..23 or a chip outside 1..4 are dropped: the text, the frame
// store, its kinetic sums and the running sums are as if they had never come.
TEST_F(CaptureTest, RowsOutsideTheStoreAreDropped) {
    const std::vector<test::RawPixel> bright(24, test::RawPixel{0x30, 0x35});
    struct Case {
        const char* name;
        bool remap;
        std::vector<Packet> bad;
    };
    const Case cases[] = {
        {"rows out of range",
         false,
         {test::RowReply(0x02, 0, 24, bright), test::RowReply(0x02, 0, 47, bright),
          test::RowReply(0x08, 0, 0xFF, bright)}},
        {"remapped chips and rows out of range",
         true,
         {test::RowReply(kTypeRemapped12, 4, 3, bright),
          test::RowReply(kTypeRemapped12, 0xFF, 3, bright),
          test::RowReply(kTypeRemapped24, 7, 20, bright),
          test::RowReply(kTypeRemapped12, 0, 30, bright)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start(1, test::ConfigText({1, 0, 0, 0}, 0)));
        if (c.remap) {
            ASSERT_NO_FATAL_FAILURE(EnableRemap());
        }
        inserted = c.bad;
        insertAfter = 6;
        Page().OnCapture();
        const Values v = FrameValues(1, 1, 12, 0);
        EXPECT_EQ(ui.output, FrameText(1, v, TextContext{1}));
        EXPECT_EQ(State().g_FrameData[0], StoreOf(v));
        for (int j = 1; j < 4; ++j)
            EXPECT_EQ(State().g_FrameData[j], ChipFrame{});
        EXPECT_EQ(State().g_FrameSum, (std::array<int64_t, 5>{}));
        EXPECT_EQ(ui.repaints, 1);
    }
}

}  // namespace
}  // namespace sorvain
