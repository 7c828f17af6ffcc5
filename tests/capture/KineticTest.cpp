#include <climits>

#include <gtest/gtest.h>

#include "CaptureFixture.h"

namespace sorvain {
namespace {

using test::CaptureFixture;
using test::FrameValues;
using test::Values;

constexpr const char* kBusyText =
    "A kinetic capture is running. Stop it before starting another capture.";

// Two chips, both ticked, 12x12, a series of `count` frames two seconds apart.
struct KineticTest : CaptureFixture {
    void StartSession(int count) {
        Start(2, test::ConfigText({1, 1, 0, 0}, 0, 100,
                                  ",\"KineCount\":" + std::to_string(count) + ",\"KineTime\":2"));
    }
    std::filesystem::path SeriesFile() const {
        return dir / "KineticData" / "KineticFrameData_2026-12-15_090507.txt";
    }
    // The row lines of the first `frames` frames of the series, in arrival order.
    static std::string SeriesRows(int frames) {
        std::string text;
        for (int f = 0; f < frames; ++f)
            for (int c = 1; c <= 2; ++c)
                text += test::FrameText(c, FrameValues(c, c, 12, f), {2, "Low", f + 1});
        return text;
    }
    // Per-pixel sums of chip c over the frames, divided by the count and truncated.
    static Values Average(int c, int frames) {
        Values sum = FrameValues(c, c, 12, 0);
        for (int f = 1; f < frames; ++f) {
            const Values v = FrameValues(c, c, 12, f);
            for (int r = 0; r < 12; ++r)
                for (int i = 0; i < 12; ++i)
                    sum[r][i] += v[r][i];
        }
        for (auto& row : sum)
            for (int32_t& x : row)
                x /= frames;
        return sum;
    }
    void ExpectFinished(int frames) {
        const Values a1 = Average(1, frames), a2 = Average(2, frames);
        const std::string b1 = test::AverageBlock(1, a1), b2 = test::AverageBlock(2, a2);
        EXPECT_EQ(test::ReadText(SeriesFile()), SeriesRows(frames) + b1 + b2);
        EXPECT_EQ(ui.output, SeriesRows(frames) + b1 + "\r\n" + b2 + "\r\n");
        // The averages become the shown frames; the sums are cleared.
        EXPECT_EQ(State().g_FrameData[0], test::StoreOf(a1));
        EXPECT_EQ(State().g_FrameData[1], test::StoreOf(a2));
        EXPECT_TRUE(
            test::SameImage(ui.lastImage, test::ExpectedImage(2, 12, 2, {{0, a1}, {1, a2}})));
        EXPECT_FALSE(timer.running);
        EXPECT_EQ(State().g_nKineticFrames, 0);
        EXPECT_FALSE(State().g_bKineticRunning);
        EXPECT_EQ(test::FileNames(dir / "KineticData"),
                  std::vector<std::string>{SeriesFile().filename().string()});
    }
};

TEST_F(KineticTest, ThreeFramesWriteTheSeriesFileAndTheAverages) {
    ASSERT_NO_FATAL_FAILURE(StartSession(3));
    Page().OnLogEnable(true);
    Page().StartKineticCapture();
    EXPECT_TRUE(timer.running);
    EXPECT_EQ(timer.periodMs, 2000);
    EXPECT_EQ(State().g_nKineticFrames, 1);
    // The file is flushed with every finished frame.
    EXPECT_EQ(test::ReadText(SeriesFile()), SeriesRows(1));
    Page().OnKineticTimer();
    Page().OnKineticTimer();
    ExpectFinished(3);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.repaints, 4);  // three captures and the averages
    // The log got the same row lines but no average block.
    EXPECT_EQ(test::ReadText(dir / "LogData" / "FrameDataLog_2026-12-15_090507.txt"),
              SeriesRows(3));

    // A tick that was queued before the end finds no series.
    TakeWritten();
    Page().OnKineticTimer();
    EXPECT_TRUE(TakeWritten().empty());
}

TEST_F(KineticTest, ASeriesWithoutItsFileOrWithOneNamedRunsTheSame) {
    for (const bool named : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(StartSession(2));
        const std::filesystem::path path = dir / ("named_" + std::to_string(named) + ".txt");
        Page().SetSeriesFilePlace({named, named ? path : std::filesystem::path()});
        Page().StartKineticCapture();
        Page().OnKineticTimer();
        const std::string blocks = test::AverageBlock(1, Average(1, 2)) + "\r\n" +
                                   test::AverageBlock(2, Average(2, 2)) + "\r\n";
        // Its rows are a series' rows ("Frame set #") whether a file takes them or not.
        EXPECT_EQ(ui.output, SeriesRows(2) + blocks);
        EXPECT_FALSE(std::filesystem::exists(dir / "KineticData"));
        EXPECT_EQ(std::filesystem::exists(path), named);
        if (named) {
            EXPECT_EQ(test::ReadText(path), SeriesRows(2) + test::AverageBlock(1, Average(1, 2)) +
                                                test::AverageBlock(2, Average(2, 2)));
        }
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_FALSE(State().g_bKineticRunning);
    }
}

TEST_F(KineticTest, StopAfterTwoFramesDividesByTwo) {
    ASSERT_NO_FATAL_FAILURE(StartSession(10));
    Page().StartKineticCapture();
    Page().OnKineticTimer();
    Page().StopKineticCapture();
    ExpectFinished(2);
    EXPECT_TRUE(ui.messages.empty());
}

// An FPN offset of -2^24 lifts every corrected value above 2^24: the 144 values of one frame,
// and of its series average, sum past 2^31, and the printed averages are those of 64-bit sums.
TEST_F(KineticTest, FrameAndSeriesAveragesOfValuesNear2To24) {
    constexpr int64_t kLift = int64_t{1} << 24;
    std::string trim;
    for (int c = 1; c <= 2; ++c) {
        trim += "DEF CHIP" + std::to_string(c) + " {\r\nFpn_lg {";
        for (int g = 0; g < 12; ++g)
            trim += " " + std::to_string(-kLift);
        trim += " }\r\n}\r\n";
    }
    // Unit coefficients: the raw reading, plus 100 less the FPN offset.
    auto lifted = [&](int c, int f) {
        Values v(12, std::vector<int32_t>(12));
        for (int r = 0; r < 12; ++r)
            for (int i = 0; i < 12; ++i) {
                const test::RawPixel p = test::Raw(c, r, i, f);
                v[r][i] = static_cast<int32_t>((p.hb >> 4) * 256 + p.lb + p.hb + 100 + kLift);
            }
        return v;
    };
    ASSERT_NO_FATAL_FAILURE(
        Start(2, test::ConfigText({1, 1, 0, 0}, 0, 100, ",\"KineCount\":2,\"KineTime\":2"), trim));
    Page().StartKineticCapture();
    Page().OnKineticTimer();

    std::string rows;
    for (int f = 0; f < 2; ++f)
        for (int c = 1; c <= 2; ++c)
            rows += test::FrameText(c, lifted(c, f), {2, "Low", f + 1});
    std::string blocks;
    std::vector<int64_t> averages;
    for (int c = 1; c <= 2; ++c) {
        Values average = lifted(c, 0);
        const Values second = lifted(c, 1);
        int64_t sum = 0;
        for (int r = 0; r < 12; ++r)
            for (int i = 0; i < 12; ++i) {
                average[r][i] = static_cast<int32_t>((int64_t{average[r][i]} + second[r][i]) / 2);
                sum += average[r][i];
            }
        ASSERT_GT(sum, int64_t{INT32_MAX});
        averages.push_back(sum / 144);
        blocks += test::AverageBlock(c, average);
    }
    const std::string file = test::ReadText(SeriesFile());
    EXPECT_EQ(file, rows + blocks);
    for (int64_t a : averages)
        EXPECT_NE(file.find(" Frame average" + std::to_string(a) + "\r\n"), std::string::npos) << a;
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(KineticTest, CaptureAndKineticCaptureAreRefusedDuringASeries) {
    ASSERT_NO_FATAL_FAILURE(StartSession(3));
    Page().StartKineticCapture();
    TakeWritten();
    const std::string before = ui.output;
    Page().OnCapture();
    Page().StartKineticCapture();
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{kBusyText, kBusyText}));
    EXPECT_TRUE(TakeWritten().empty());
    EXPECT_EQ(ui.output, before);
    EXPECT_EQ(timer.starts, 1);
    EXPECT_EQ(State().g_nKineticFrames, 1);
    // The refused presses added nothing to the sums.
    Page().OnKineticTimer();
    Page().OnKineticTimer();
    ExpectFinished(3);
}

TEST_F(KineticTest, StopFinishesTheSeriesAfterTheInstrumentHasGone) {
    ASSERT_NO_FATAL_FAILURE(StartSession(10));
    Page().StartKineticCapture();
    Page().OnKineticTimer();
    // A search that finds nothing, without a removal being reported.
    transport.interfaces.clear();
    session->OnOpenDevice();
    ASSERT_EQ(State().DeviceAttached, 0);
    Page().StopKineticCapture();
    EXPECT_TRUE(ui.messages.empty());
    ExpectFinished(2);
    // With no series left, only the guards run.
    Page().StopKineticCapture();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"KDR70 Device Not Attached"});
}

// A reported removal ends the series at once, so an instrument plugged back before the next
// tick does not carry it on.
TEST_F(KineticTest, RemovalFinishesTheSeriesAndSaysSoOnce) {
    ASSERT_NO_FATAL_FAILURE(StartSession(10));
    Page().StartKineticCapture();
    Page().OnKineticTimer();
    transport.interfaces.clear();
    session->OnDeviceRemoval();
    ExpectFinished(2);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"KDR70 Device Not Attached"});
    Page().OnKineticTimer();  // a tick already queued
    EXPECT_EQ(ui.MessageTexts().size(), 1u);
}

// A series or log whose file cannot be made says so and does not start; capturing still works.
TEST_F(KineticTest, SeriesAndLogThatCannotOpenTheirFileDoNotStart) {
    for (bool log : {false, true}) {
        SCOPED_TRACE(log ? "log" : "series");
        std::filesystem::remove_all(dir);
        const std::string folder = log ? "LogData" : "KineticData";
        WriteFile(folder, "a file where the folder belongs");
        ASSERT_NO_FATAL_FAILURE(StartSession(3));
        if (log)
            Page().OnLogEnable(true);
        else
            Page().StartKineticCapture();
        // The folder is what could not be made, and the message says so.
        EXPECT_EQ(ui.MessageTexts(),
                  std::vector<std::string>{"Can't create folder " + (dir / folder).string() +
                                           ": Not a directory"});
        EXPECT_TRUE(TakeWritten().empty());
        EXPECT_EQ(timer.starts, 0);
        EXPECT_EQ(State().g_nKineticFrames, 0);
        EXPECT_FALSE(State().g_bLogActive);

        ui.messages.clear();
        Page().OnCapture();
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(ui.output, test::FrameText(1, FrameValues(1, 1, 12, 0), {2}) +
                                 test::FrameText(2, FrameValues(2, 2, 12, 0), {2}));
    }
}

}  // namespace
}  // namespace sorvain
