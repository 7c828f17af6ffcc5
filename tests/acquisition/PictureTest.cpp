#include "acquisition/Picture.h"

#include <gtest/gtest.h>

#include "acquisition/ChipImage.h"

namespace sorvain {
namespace {

struct NoDisplay : ImageSink {
    void AppendOutput(std::string_view) override {}
    void ClearOutput() override {}
    void ShowImage(const MemoryImage&, ImageSize) override { ++shown; }
    void SetImageControls(const ImageControls&) override {}
    int shown = 0;
};

struct NoMessages : MessageSink {
    void SetDeviceStatus(const std::string&) override {}
    void ShowMessage(const MessageBox&) override {}
};

ChipFrame Uniform(int32_t value) {
    ChipFrame frame{};
    for (auto& row : frame) {
        row.fill(value);
    }
    return frame;
}

// The picture as a new image with the same chips drawn would be.
MemoryImage Fresh(const SensorState& sensor, const AcquisitionState& acq) {
    MemoryImage image = CreateMemoryImage(sensor.g_nChipsInstalled, acq.g_CellSizes);
    for (int j = 0; j < sensor.ChipLoopCount(); ++j) {
        if (sensor.g_bChanSelected[j] != 0) {
            DrawChipImage(image, acq.g_CellSizes, j, acq.g_FrameData[j], sensor.g_nFrameSize,
                          sensor.g_nContrastDivisor, sensor.m_options.m_bVFlip[j]);
        }
    }
    return image;
}

struct PictureTest : ::testing::Test {
    void Capture(bool allChipsAnswered) {
        picture.OnCaptureBegun(CaptureBegun{sensor.g_nChipsInstalled});
        acq.g_bImageReady = true;
        picture.OnCaptureFinished(CaptureFinished{allChipsAnswered});
    }
    void ExpectAsNew(const char* what) {
        const MemoryImage want = Fresh(sensor, acq);
        EXPECT_EQ(picture.Image().width, want.width) << what;
        EXPECT_EQ(picture.Image().height, want.height) << what;
        EXPECT_TRUE(picture.Image().pixels == want.pixels) << what;
    }

    SensorState sensor;
    AcquisitionState acq;
    NoDisplay display;
    NoMessages messages;
    Picture picture{sensor, acq, display, messages, [] { return 96; }};
};

// Captures of one size draw into the same image, and it ends as a new one would: unselected
// chips and a failed capture leave black squares, a new frame size or flip redraws whole.
TEST_F(PictureTest, SameSizeCapturesRedrawInPlaceAsANewImageWould) {
    sensor.g_bChanSelected = {1, 1, 1, 1};
    for (int j = 0; j < 4; ++j) {
        acq.g_FrameData[j] = Uniform(400 * (j + 1));
    }
    Capture(true);
    ExpectAsNew("first");
    const uint8_t* const pixels = picture.Image().pixels.data();

    acq.g_FrameData[0][3][5] = 4000;  // one cell changes
    sensor.g_bChanSelected = {1, 0, 1, 1};
    Capture(true);
    ExpectAsNew("one cell, chip 2 off");

    sensor.g_nFrameSize = 1;
    sensor.m_options.m_bVFlip[2] = true;
    acq.g_FrameData[2][0][0] = 0;
    Capture(true);
    ExpectAsNew("24 wide, chip 3 flipped");

    Capture(false);
    EXPECT_EQ(picture.Image().pixels, std::vector<uint8_t>(picture.Image().pixels.size(), 0));
    EXPECT_EQ(picture.Image().pixels.data(), pixels) << "made once";

    sensor.g_bChanSelected = {1, 1, 1, 1};
    Capture(true);
    ExpectAsNew("after a failed capture");
    EXPECT_EQ(picture.Image().pixels.data(), pixels);

    sensor.g_nChipsInstalled = 2;
    Capture(true);
    ExpectAsNew("two chips");
    EXPECT_EQ(picture.Image().height, picture.Image().width / 2);
}

}  // namespace
}  // namespace sorvain
