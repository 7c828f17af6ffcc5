#include "acquisition/Picture.h"

#include <gtest/gtest.h>

#include <map>

#include "acquisition/ChipImage.h"
#include "acquisition/FrameHub.h"
#include "acquisition/ShownFrames.h"

namespace sorvain {
namespace {

struct LastShown : ImageSink {
    void AppendOutput(std::string_view) override {}
    void ClearOutput() override {}
    void ShowImage(const MemoryImage& image, ImageSize, const PictureContent& shown) override {
        ++repaints;
        pixels = image.pixels;
        content = shown;
    }
    void SetImageControls(const ImageControls&) override {}
    int repaints = 0;
    std::vector<uint8_t> pixels;
    PictureContent content;
};

struct NoMessages : MessageSink {
    void SetDeviceStatus(const std::string&) override {}
    void ShowMessage(const MessageBox&) override {}
};

ChipFrameValue Uniform(int chip, int width, int32_t value) {
    ChipFrameValue frame;
    frame.chip = chip;
    frame.width = frame.rows = width;
    frame.complete = true;
    for (auto& row : frame.values)
        row.fill(value);
    return frame;
}

struct PictureTest : ::testing::Test {
    PictureTest() {
        hub.Subscribe(shown);
        hub.Subscribe(picture);
    }
    // One capture giving these frames, by chip; cut short unless every chip answered.
    void Capture(const std::map<int, ChipFrameValue>& frames, bool allChipsAnswered = true) {
        hub.OnCaptureBegun(CaptureBegun{sensor.g_nChipsInstalled});
        for (const auto& [chip, frame] : frames)
            hub.OnFrameFinished(frame);
        hub.OnCaptureFinished(CaptureFinished{allChipsAnswered});
    }
    // The picture is what a new image with the shown frames drawn would be, and the screen got
    // it with those frames.
    void ExpectAsNew(const char* what) {
        MemoryImage want = CreateMemoryImage(sensor.g_nChipsInstalled, acq.g_CellSizes);
        for (int j = 0; j < 4; ++j) {
            const auto& chip = shown.Chips()[static_cast<size_t>(j)];
            if (!chip)
                continue;
            ChipFrame store{};
            for (int r = 0; r < kFrameColumns; ++r)
                store[r] = chip->frame.values[r];
            DrawChipImage(want, acq.g_CellSizes, j, store, chip->frame.width == 12 ? 0 : 1,
                          sensor.g_nContrastDivisor, sensor.m_options.m_bVFlip[j]);
        }
        EXPECT_EQ(picture.Image().width, want.width) << what;
        EXPECT_EQ(picture.Image().height, want.height) << what;
        EXPECT_TRUE(picture.Image().pixels == want.pixels) << what;
        EXPECT_TRUE(display.pixels == want.pixels) << what;
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(display.content.chips[j].has_value(), shown.Chips()[j].has_value()) << what;
        EXPECT_EQ(display.content.grid.flips, sensor.m_options.m_bVFlip) << what;
    }

    SensorState sensor;
    AcquisitionState acq;
    LastShown display;
    NoMessages messages;
    FrameHub hub;
    ShownFrames shown;
    Picture picture{sensor, acq, shown, display, messages, [] { return 96; }};
};

// Captures of one size draw into the same image, and it ends as a new one would: chips that
// gave no frame and a capture cut short leave black squares, a new frame size or flip redraws
// whole; the screen gets every capture's picture with the frames it shows.
TEST_F(PictureTest, SameSizeCapturesRedrawInPlaceAsANewImageWould) {
    std::map<int, ChipFrameValue> frames;
    for (int chip = 1; chip <= 4; ++chip)
        frames[chip] = Uniform(chip, 12, 400 * chip);
    Capture(frames);
    ExpectAsNew("first");
    const uint8_t* const pixels = picture.Image().pixels.data();

    frames[1].values[3][5] = 4000;  // one cell changes
    frames.erase(2);
    Capture(frames);
    ExpectAsNew("one cell, chip 2 gave none");
    EXPECT_FALSE(shown.Chip(2));

    sensor.m_options.m_bVFlip[2] = true;
    for (auto& [chip, frame] : frames)
        frame = Uniform(chip, 24, 300 * chip);
    frames[3].values[0][0] = 0;
    Capture(frames);
    ExpectAsNew("24 wide, chip 3 flipped");

    // Cut short: the picture, the screen and what it shows are black and empty alike.
    Capture(frames, false);
    EXPECT_EQ(picture.Image().pixels, std::vector<uint8_t>(picture.Image().pixels.size(), 0));
    EXPECT_EQ(picture.Image().pixels.data(), pixels) << "made once";
    ExpectAsNew("cut short");
    EXPECT_EQ(display.repaints, 4);

    Capture(frames);
    ExpectAsNew("after a capture cut short");
    EXPECT_EQ(picture.Image().pixels.data(), pixels);

    sensor.g_nChipsInstalled = 2;
    Capture({{1, Uniform(1, 12, 900)}});
    ExpectAsNew("two chips");
    EXPECT_EQ(picture.Image().height, picture.Image().width / 2);
}

// A series ends showing each chip's average over its complete frames, with their number; a
// chip without one shows nothing. The average is kept for a background after later captures.
TEST_F(PictureTest, ASeriesShowsItsAveragesAndKeepsThem) {
    SeriesStatistics statistics;
    hub.OnSeriesBegun(SeriesBegun{});
    for (int32_t value : {100, 300}) {
        ChipFrameValue frame = Uniform(1, 12, value);
        frame.mean = value;
        statistics.Add(frame);
        Capture({{1, frame}, {2, Uniform(2, 12, 50)}});
    }
    std::array<PixelGrid<int32_t>, 4> averages{};
    for (auto& row : averages[0])
        row.fill(200);
    hub.OnSeriesFinished(SeriesFinished{2, 12, 2, averages, {200, 0}, statistics});
    const auto& average = shown.Chip(1);
    ASSERT_TRUE(average);
    EXPECT_TRUE(average->SeriesAverage());
    EXPECT_EQ(average->averagedFrames, 2);
    EXPECT_EQ(average->frame.values[11][11], 200);
    EXPECT_DOUBLE_EQ(average->means[11][11], 200.0);
    EXPECT_FALSE(average->Marked(0, 0));
    EXPECT_FALSE(shown.Chip(2)) << "the statistics have no complete frame of chip 2";
    ASSERT_TRUE(shown.LastFrame(1)) << "the series' last frame stays under its average";
    EXPECT_EQ(shown.LastFrame(1)->frame.values[0][0], 300);
    ExpectAsNew("series");

    Capture({{1, Uniform(1, 12, 7)}});
    EXPECT_FALSE(shown.Chip(1)->SeriesAverage());
    ASSERT_TRUE(shown.LastSeriesAverage(1));
    EXPECT_EQ(shown.LastSeriesAverage(1)->frame.values[0][0], 200);
}

// Names the events it hears, in order.
struct EventLog : FrameListener {
    std::string heard;
    void OnCaptureBegun(const CaptureBegun&) override { heard += "C"; }
    void OnFrameFinished(const ChipFrameValue& frame) override {
        heard += std::to_string(frame.chip);
    }
    void OnCaptureFinished(const CaptureFinished&) override { heard += "."; }
};

// Every listener hears the instrument; a run read back reaches all but the instrument's own
// text, and shows in the picture as a live capture does.
TEST_F(PictureTest, TheHubTellsEachSourceToItsListeners) {
    EventLog every;
    EventLog instrumentOnly;
    hub.Subscribe(every);
    hub.Subscribe(every);  // once is enough
    hub.Subscribe(instrumentOnly, FrameHub::Hears::InstrumentOnly);
    Capture({{2, Uniform(2, 12, 800)}});
    // A run of four chips read back while the instrument has one is laid out as it was taken.
    sensor.g_nChipsInstalled = 1;
    FrameListener& run = hub.ReadBack();
    run.OnCaptureBegun(CaptureBegun{4});
    run.OnFrameFinished(Uniform(3, 12, 1600));
    run.OnCaptureFinished(CaptureFinished{true});
    EXPECT_EQ(every.heard, "C2.C3.");
    EXPECT_EQ(instrumentOnly.heard, "C2.");
    ASSERT_TRUE(shown.Chip(3));
    EXPECT_FALSE(shown.Chip(2));
    EXPECT_EQ(display.content.grid.chipsInstalled, 4);
    EXPECT_EQ(display.pixels.size(), 336u * 336u);
    sensor.g_nChipsInstalled = 4;
    ExpectAsNew("read back");

    hub.Unsubscribe(every);
    Capture({{1, Uniform(1, 12, 10)}});
    EXPECT_EQ(every.heard, "C2.C3.");
    EXPECT_EQ(instrumentOnly.heard, "C2.C1.");
}

}  // namespace
}  // namespace sorvain
