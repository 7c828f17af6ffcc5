#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <QImage>

#include "CaptureFixture.h"

namespace sorvain {
namespace {

using test::CaptureFixture;
using test::FrameText;
using test::FrameValues;
using test::Values;

struct LogAndExportTest : CaptureFixture {
    std::filesystem::path LogFile(const std::string& suffix = "") const {
        return dir / "LogData" / ("FrameDataLog_2026-12-15_090507" + suffix + ".txt");
    }
};

// Four chips installed and only channel 1 ticked: no frame ever comes from the last chip, yet
// every finished frame reaches the disk.
TEST_F(LogAndExportTest, LogHoldsTheRowLinesAndIsFlushedPerFrame) {
    ASSERT_NO_FATAL_FAILURE(Start(4, test::ConfigText({1, 0, 0, 0}, 0)));
    Page().OnLogEnable(true);
    EXPECT_EQ(test::ReadText(LogFile()), "");
    Page().OnCapture();
    const std::string first = FrameText(1, FrameValues(1, 1, 12, 0), {4});
    EXPECT_EQ(test::ReadText(LogFile()), first);
    Page().OnCapture();
    const std::string both = first + FrameText(1, FrameValues(1, 1, 12, 1), {4});
    EXPECT_EQ(test::ReadText(LogFile()), both);
    EXPECT_EQ(ui.output, both);

    Page().OnLogEnable(false);
    Page().OnCapture();
    EXPECT_EQ(test::ReadText(LogFile()), both);
    EXPECT_EQ(test::FileNames(dir / "LogData"),
              std::vector<std::string>{LogFile().filename().string()});
}

TEST_F(LogAndExportTest, TwoLogStartsInTheSameSecondKeepBothFiles) {
    ASSERT_NO_FATAL_FAILURE(Start(1, test::ConfigText({1, 0, 0, 0}, 0)));
    for (int f = 0; f < 2; ++f) {
        Page().OnLogEnable(true);
        Page().OnCapture();
        Page().OnLogEnable(false);
    }
    EXPECT_EQ(test::FileNames(dir / "LogData"),
              (std::vector<std::string>{LogFile().filename().string(),
                                        LogFile("_2").filename().string()}));
    EXPECT_EQ(test::ReadText(LogFile()), FrameText(1, FrameValues(1, 1, 12, 0), {1}));
    EXPECT_EQ(test::ReadText(LogFile("_2")), FrameText(1, FrameValues(1, 1, 12, 1), {1}));
}

// A log or series file that stops taking data (a full disk, here a file size limit) is
// reported once and no longer written; the capture and the series go on.
TEST_F(LogAndExportTest, FileThatStopsTakingDataIsReported) {
    std::string seriesRows;
    for (int f = 0; f < 2; ++f)
        seriesRows += FrameText(1, FrameValues(1, 1, 12, f), {1, "Low", f + 1});
    struct Case {
        const char* name;
        bool log;
        size_t limit;
    };
    const Case cases[] = {
        {"log", true, 100},
        {"series rows", false, 100},
        {"series average block", false, seriesRows.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        ASSERT_NO_FATAL_FAILURE(
            Start(1, test::ConfigText({1, 0, 0, 0}, 0, 100, ",\"KineCount\":2")));
        const std::filesystem::path path =
            c.log ? LogFile() : dir / "KineticData" / "KineticFrameData_2026-12-15_090507.txt";

        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{c.limit, previous.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        if (c.log) {
            Page().OnLogEnable(true);
            Page().OnCapture();
            Page().OnCapture();
        } else {
            Page().StartKineticCapture();
            Page().OnKineticTimer();
        }
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, handler);

        EXPECT_EQ(ui.MessageTexts(),
                  std::vector<std::string>{"Can't write to " + path.string() + ": File too large"});
        EXPECT_FALSE(State().g_bLogActive);
        EXPECT_FALSE(State().g_bKineticRunning);
        EXPECT_EQ(State().g_nKineticFrames, 0);
        EXPECT_LE(std::filesystem::file_size(path), c.limit);
        EXPECT_EQ(ui.repaints, c.log ? 2 : 3);
    }
}

// The rows of a frame cut short are still buffered when the log is switched off: the closing
// write is the one that meets the full disk, and it is reported like any other.
TEST_F(LogAndExportTest, LogThatCannotTakeItsLastRowsAtCloseIsReported) {
    ASSERT_NO_FATAL_FAILURE(Start(1, test::ConfigText({1, 0, 0, 0}, 0)));
    failChipIndex = 0;
    rowsBeforeFailure = 5;
    Page().OnLogEnable(true);
    Page().OnCapture();
    ASSERT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{
                  "Incomplete frames, left out of every average: chip 1 (5 of 12 rows)",
                  "Instrument lost (timed out) at chip 1"}));
    ui.messages.clear();

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{100, previous.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Page().OnLogEnable(false);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Can't write to " + LogFile().string() +
                                                          ": File too large"});
    EXPECT_FALSE(State().g_bLogActive);
    EXPECT_LE(std::filesystem::file_size(LogFile()), 100u);
}

TEST_F(LogAndExportTest, ClearBufferEmptiesOnlyTheText) {
    ASSERT_NO_FATAL_FAILURE(Start(1, test::ConfigText({1, 0, 0, 0}, 0)));
    Page().OnCapture();
    Page().ClearBuffer();
    EXPECT_EQ(ui.output, "");
    EXPECT_EQ(ui.clears, 1);
    EXPECT_EQ(State().g_FrameData[0], test::StoreOf(FrameValues(1, 1, 12, 0)));
    Page().OnCapture();
    const std::string next = FrameText(1, FrameValues(1, 1, 12, 1), {1});
    EXPECT_EQ(ui.output, next);
}

TEST_F(LogAndExportTest, SaveImageBeforeTheFirstCaptureDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(1, test::ConfigText({1, 0, 0, 0}, 0)));
    for (const char* name : {"early.bmp", "early.png", "early.gif"})
        Page().SaveImage(dir / name);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "early.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "early.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "early.gif"));
}

// A first capture cut short in chip 1 after 3 rows draws nothing, yet the memory image exists:
// Save Image writes it whole at the shown size, black everywhere.
TEST_F(LogAndExportTest, SaveImageAfterAFailedFirstCaptureWritesTheBlackPicture) {
    ASSERT_NO_FATAL_FAILURE(Start(2, test::ConfigText({1, 1, 0, 0}, 0)));
    failChipIndex = 0;
    rowsBeforeFailure = 3;
    Page().OnCapture();
    ASSERT_EQ(ui.MessageTexts().size(), 2u);  // chip 1 incomplete, the instrument lost
    ui.messages.clear();

    Page().SaveImage(dir / "f.bmp");
    EXPECT_TRUE(ui.messages.empty());
    const QImage decoded(QString::fromStdString((dir / "f.bmp").string()));
    ASSERT_EQ(decoded.size(), QSize(336, 168));
    MemoryImage read{336, 168, {}};
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 336; ++x)
            read.pixels.push_back(static_cast<uint8_t>(qGray(decoded.pixel(x, y))));
    EXPECT_TRUE(test::SameImage(read, test::ExpectedImage(2, 12, 2, {})));
}

// The grey of every pixel of a saved GIF, row by row.
std::vector<uint8_t> GifGreys(const std::filesystem::path& path, int& width, int& height) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    std::vector<uint8_t> greys;
    if (gif == nullptr)
        return greys;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
        const SavedImage& frame = gif->SavedImages[0];
        const ColorMapObject* palette =
            frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
        width = frame.ImageDesc.Width;
        height = frame.ImageDesc.Height;
        for (int p = 0; p < width * height; ++p) {
            const GifColorType colour = palette->Colors[frame.RasterBits[p]];
            // A colour that is not grey can match no pixel.
            greys.push_back(colour.Red == colour.Green && colour.Green == colour.Blue ? colour.Red
                                                                                      : 0x7F);
        }
    }
    DGifCloseFile(gif, &error);
    return greys;
}

// The picture's shown area, as saved: PNG, BMP and GIF give back every pixel, JPEG the size.
TEST_F(LogAndExportTest, SavedImagesHoldTheShownArea) {
    for (int chips : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(chips) + " chips");
        ASSERT_NO_FATAL_FAILURE(Start(chips, test::ConfigText(test::FirstChannels(chips), 0)));
        Page().OnCapture();
        const MemoryImage& image = Page().Image();
        const ImageSize area{336, chips == 2 ? 168 : 336};
        ASSERT_EQ(ui.lastArea, area);
        MemoryImage shown{area.width, area.height, {}};
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                shown.pixels.push_back(image.at(x, y));

        for (const char* name : {"picture.png", "picture.bmp"}) {
            SCOPED_TRACE(name);
            Page().SaveImage(dir / name);
            const QImage decoded(QString::fromStdString((dir / name).string()));
            ASSERT_EQ(decoded.size(), QSize(area.width, area.height));
            MemoryImage read{area.width, area.height, {}};
            for (int y = 0; y < area.height; ++y)
                for (int x = 0; x < area.width; ++x)
                    read.pixels.push_back(static_cast<uint8_t>(qGray(decoded.pixel(x, y))));
            EXPECT_TRUE(test::SameImage(read, shown));
        }
        Page().SaveImage(dir / "picture.gif");
        MemoryImage gif;
        gif.pixels = GifGreys(dir / "picture.gif", gif.width, gif.height);
        EXPECT_TRUE(test::SameImage(gif, shown));

        Page().SaveImage(dir / "picture.jpeg");
        EXPECT_EQ(QImage(QString::fromStdString((dir / "picture.jpeg").string())).size(),
                  QSize(area.width, area.height));
        EXPECT_TRUE(ui.messages.empty());
    }
}

// Contrast and flips redraw the shown frames, a new frame size waits for the next capture; text
// options apply to the next lines only.
TEST_F(LogAndExportTest, ContrastAndDisplayOptionsRedraw) {
    ASSERT_NO_FATAL_FAILURE(Start(2, test::ConfigText({1, 1, 0, 0}, 0, 0)));
    // Before any capture there is nothing to draw.
    Page().OnContrastReleased(100);
    EXPECT_EQ(State().g_nContrastDivisor, 2);
    EXPECT_EQ(State().m_nContrastPos, 100);
    EXPECT_EQ(ui.repaints, 0);

    Page().OnCapture();
    std::map<int, Values> frames{{0, FrameValues(1, 1, 12, 0)}, {1, FrameValues(2, 2, 12, 0)}};
    EXPECT_TRUE(test::SameImage(ui.lastImage, test::ExpectedImage(2, 12, 2, frames)));

    Page().OnContrastReleased(50);
    EXPECT_EQ(State().g_nContrastDivisor, 9);
    EXPECT_EQ(ui.repaints, 2);
    EXPECT_TRUE(test::SameImage(ui.lastImage, test::ExpectedImage(2, 12, 9, frames)));

    DisplayOptions options;
    options.m_bVFlip = {false, true, false, false};
    options.text.m_bAddComma = true;
    options.text.m_bShowRowNum = false;
    options.text.m_bShowFrameAverage = false;
    const std::string before = ui.output;
    Page().OnDisplayPropertiesOk(options);
    EXPECT_EQ(ui.repaints, 3);
    EXPECT_TRUE(
        test::SameImage(ui.lastImage, test::ExpectedImage(2, 12, 9, frames, options.m_bVFlip)));
    EXPECT_EQ(ui.output, before);

    // The next capture's lines follow the new options.
    Page().OnCapture();
    std::string text;
    for (int c = 1; c <= 2; ++c) {
        const Values v = FrameValues(c, c, 12, 1);
        text += "\r\nChip #" + std::to_string(c) + "\r\n";
        for (int r = 0; r < 12; ++r) {
            for (int32_t x : v[r])
                text += std::to_string(x) + ", ";
            if (r == 11 && c == 2)
                text +=
                    "\r\nTemp (C): 25.50  Int time(ms): 1.0   Gain: Low   Resolution: 12(X)"
                    " Time: 2026-12-15_090507";
            text += "\r\n";
        }
    }
    EXPECT_EQ(ui.output, before + text);

    // "24X24 Frame" chosen later: the frames are drawn as they were taken, 12 wide, so that the
    // picture is of the values the read-out gives; the next capture asks for 24-wide frames.
    frames = {{0, FrameValues(1, 1, 12, 1)}, {1, FrameValues(2, 2, 12, 1)}};
    TakeWritten();
    Page().OnFrameSizeRadio(1);
    EXPECT_TRUE(TakeWritten().empty());
    Page().OnContrastReleased(100);
    EXPECT_EQ(State().g_FrameData[0], test::StoreOf(frames[0]));
    EXPECT_TRUE(
        test::SameImage(ui.lastImage, test::ExpectedImage(2, 12, 2, frames, options.m_bVFlip)));
    Page().OnCapture();
    const std::vector<std::string> sent = TakeWritten();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], CaptureHex(0, true, false));
    EXPECT_EQ(sent[3], CaptureHex(1, true, false));
}

}  // namespace
}  // namespace sorvain
