#include "acquisition/FrameAssembler.h"

#include <gtest/gtest.h>

#include "acquisition/OutputText.h"
#include "calibration/TrimStore.h"
#include "support/RecordingMessageSink.h"

namespace sorvain {
namespace {

bool AllZero(const AcquisitionState& acq, int chip) {
    for (const auto& row : acq.g_KineticSums[chip - 1])
        for (int64_t sum : row)
            if (sum != 0)
                return false;
    return true;
}

// A capture stopped in a series leaves the sums as they were, even when the frame size was
// changed after its frame was summed.
TEST(FrameAssemblerTest, DroppedCaptureTakesOutTheWidthItSummed) {
    CTrimStore store;
    SensorState sensor;
    sensor.g_pTrimStore = &store;
    sensor.g_nFrameSize = 1;
    AcquisitionState acq;
    test::RecordingMessageSink messages;
    FrameListener nowhere;
    FrameAssembler assembler(sensor, acq, messages, nowhere);
    assembler.BeginSeries(0, 5);
    acq.g_nKineticFrames = 1;
    assembler.BeginCapture();
    for (int r = 0; r < 24; ++r) {
        RowReply reply;
        reply.chip = 1;
        reply.row = r;
        reply.width = 24;
        for (size_t i = 0; i < reply.raw.size(); i += 2) {
            reply.raw[i] = static_cast<uint8_t>(10 + r + i);
            reply.raw[i + 1] = 0x40;
        }
        assembler.OnRowReply(reply);
    }
    ASSERT_EQ(acq.g_nKineticComplete[0], 1);
    ASSERT_NE(acq.g_KineticSums[0][23][23], 0);  // the whole 24x24 frame was summed

    sensor.g_nFrameSize = 0;
    assembler.DropCaptureFromSeries();
    EXPECT_EQ(acq.g_nKineticComplete[0], 0);
    EXPECT_TRUE(AllZero(acq, 1));
}

}  // namespace
}  // namespace sorvain

namespace sorvain {
namespace {

struct TextSink : ImageSink {
    std::string output;
    void AppendOutput(std::string_view text) override { output += text; }
    void ClearOutput() override { output.clear(); }
    void ShowImage(const MemoryImage&, ImageSize, const PictureContent&) override {}
    void SetImageControls(const ImageControls&) override {}
};

// A series that took no complete frame writes no blocks of zeros that look like averages.
TEST(SeriesEnd, WithoutACompleteFrameSaysSoInPlaceOfTheAverages) {
    TextSink ui;
    const TextOptions options;
    FrameText text(options, [] { return LocalTime{}; });
    OutputText output(text, ui);
    const std::array<PixelGrid<int32_t>, 4> store{};
    SeriesStatistics statistics;
    output.OnSeriesFinished(SeriesFinished{2, 12, 1, store, {}, statistics});
    EXPECT_EQ(ui.output, kNoCompleteFrameText);

    ChipFrameValue frame;
    frame.chip = 2;
    frame.complete = true;
    frame.mean = 0.0;
    statistics.Add(frame);
    ui.output.clear();
    output.OnSeriesFinished(SeriesFinished{2, 12, 1, store, {}, statistics});
    EXPECT_NE(ui.output.find("Chip 1 Kinetic Average"), std::string::npos);
    EXPECT_NE(ui.output.find("Chip 2 Kinetic Average"), std::string::npos);
}

}  // namespace
}  // namespace sorvain
