/*
 * Feeds made-up captures to the CSV and TIFF writers through their listener events, then reads the
 * files back from a temporary folder and compares them with the values sent. Each writer gets the
 * same message sink and failure count by reference, so a test can see what was reported and how
 * often. Where a file is read back after a good run, the writer sits in a block of its own, so
 * that it is destroyed before the reading starts. The stack's description text and shape are
 * tested directly, without files.
 */
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquisition/CsvFrameFile.h"
#include "output/ImageJDescription.h"
#include "acquisition/TiffStack.h"
#include "support/RecordingMessageSink.h"
#include "support/TempFolder.h"
#include "support/TiffPages.h"

namespace sorvain {
namespace {

using ::testing::HasSubstr;

// Holds what the writers share. Capture sends the events in the order a run gives them: capture
// begun, then for each chip its frame begun, twelve rows and frame finished.
class DataFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_settings.chipsInstalled = 2;
        m_settings.frameSizeRadio = 0;
        m_settings.temperature = 25.5f;
    }

    // One capture of the given chips; each pixel's value comes from fill(chip, row, col).
    template <typename Fill>
    void Capture(FrameListener& out, std::vector<int> chips, Fill fill, bool complete = true) {
        out.OnCaptureBegun(CaptureBegun{2});
        for (int chip : chips) {
            // A deque does not move its elements when it grows at the end, so this reference and
            // the rows handed out in events stay valid while later frames are added. The frames
            // are kept as the expected values too.
            ChipFrame& frame = m_frames.emplace_back();
            out.OnFrameBegun(FrameBegun{chip, 12, m_settings, Now()});
            for (int r = 0; r < 12; ++r) {
                std::array<uint8_t, 24> raw{};
                std::array<int32_t, 12> codes{};
                for (int k = 0; k < 12; ++k)
                    frame[r][k] = fill(chip, r, k);
                // Each pixel takes two raw bytes, so index 1 is the second byte of pixel 0; 0xFF
                // there is what counts as saturated.
                raw[1] = r == 0 ? 0xFF : 0x10;  // one saturated pixel per frame
                codes[3] = r == 1 ? 5 : 0;      // one flagged pixel per frame
                out.OnRow(
                    RowEvent{chip, r, 12, r == 11, r == 0, raw, frame[r], codes, 0, m_settings, 0});
            }
            out.OnFrameFinished(
                FrameFinished{chip, 12, frame, 0, 7, complete, 12, m_settings, Now()});
        }
    }
    static EventTime Now() { return {std::chrono::system_clock::now(), {}}; }

    test::TempFolder m_temp;
    // Must stay below m_temp: members are set up in the order they are declared, and this one
    // reads the folder's path.
    std::filesystem::path m_dir = m_temp.path();
    FrameSettings m_settings;
    std::deque<ChipFrame> m_frames;  // what the events carried, in order
    test::RecordingMessageSink m_messages;
    int32_t m_failures = 0;  // the program's count of failed writes
};

// Splits a CSV file into fields, leaving out the lines that start with #, so row 0 is the column
// header. A file that can't be opened gives no rows, and an empty field at the end of a line is
// lost: "1,2," gives two fields.
std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#"))
            continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, ',');)
            fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(DataFilesTest, TiffPagesHoldEveryValueOfTheFramesClampedTo16Bits) {
    const auto path = m_dir / "s.tif";
    {
        TiffStack tiff(m_messages, m_failures);
        ASSERT_TRUE(tiff.Open(path, true, RunInfo{}));
        // Three captures of two chips make six pages, with chip 1 on the even page indexes and
        // chip 2 on the odd ones.
        for (int n = 0; n < 3; ++n)
            Capture(tiff, {1, 2}, [n](int chip, int r, int k) {
                // Both ends of the range and beyond them, on every page.
                if (r == 0 && k == 0)
                    return -5;
                if (r == 0 && k == 1)
                    return 70000;
                // The last row gets 65000 - 156 = 64844 more, which puts it around the 16-bit
                // limit. On the first page its column 0 is 300 + 132 + 64844 = 65276 and fits; one
                // capture later it is 66276 and must be clamped.
                return n * 1000 + chip * 300 + r * 12 + k + (r == 11 ? 65000 - 13 * 12 : 0);
            });
    }
    ASSERT_TRUE(m_messages.messages.empty());
    const std::vector<test::TiffPage> pages = test::TiffPages(path);
    ASSERT_EQ(pages.size(), 6u);
    // Pages and stored frames are matched by index below, so their counts have to agree first.
    ASSERT_EQ(pages.size(), m_frames.size());
    for (size_t page = 0; page < pages.size(); ++page) {
        const test::TiffPage& p = pages[page];
        ASSERT_EQ(p.width, 12u);
        ASSERT_EQ(p.height, 12u);
        ASSERT_EQ(p.bits, 16);
        ASSERT_TRUE(p.rowsRead);
        for (uint32_t r = 0; r < 12; ++r)
            for (int k = 0; k < 12; ++k)
                EXPECT_EQ(p.rows[r][static_cast<size_t>(k)],
                          std::clamp(m_frames[page][r][k], 0, 65535))
                    << "page " << page << " row " << r << " col " << k;
    }
    // The text stands on the first page but gives totals known only after the last one: 6 images =
    // 2 channels * 3 frames.
    EXPECT_THAT(pages[0].description,
                HasSubstr("images=6\nchannels=2\nframes=3\nhyperstack=true\n"));
}

TEST(ImageJDescription, HasTheKeysImageJReadsAtTheStart) {
    // The shape is images, channels, frames, and 80 = 4 * 20. The extra line follows the fixed
    // keys.
    const std::string text = ImageJDescription(StackShape{80, 4, 20}, {"gain: low"});
    EXPECT_EQ(text,
              "ImageJ=1.11a\nimages=80\nchannels=4\nframes=20\nhyperstack=true\nmode=grayscale\n"
              "loop=false\ngain: low\n");
    // One chip: a time series, no channels and no hyperstack.
    EXPECT_EQ(ImageJDescription(StackShape{5, 1, 5}, {}),
              "ImageJ=1.11a\nimages=5\nframes=5\nmode=grayscale\nloop=false\n");
}

TEST(ImageJDescription, ChipsAreChannelsOnlyWhenEveryCaptureGaveTheSameChips) {
    struct Case {
        // Each pair is a capture number and a chip, in page order.
        std::vector<std::pair<int, int>> pages;
        int channels;
        int frames;
    };
    // Chips become channels only if every capture repeats the first one's chips in the same order,
    // as images must equal channels * frames. Otherwise each page is a frame: three pages with the
    // last capture cut short give 1 channel and 3 frames.
    const Case cases[] = {
        {{{1, 1}, {1, 2}, {2, 1}, {2, 2}}, 2, 2},
        {{{1, 3}}, 1, 1},
        {{{1, 1}, {2, 1}, {3, 1}}, 1, 3},
        {{{1, 1}, {1, 2}, {2, 1}}, 1, 3},          // the last capture cut short
        {{{1, 1}, {1, 2}, {2, 2}, {2, 1}}, 1, 4},  // another order
        {{{1, 1}, {1, 2}, {2, 1}, {3, 1}}, 1, 4},  // a capture without its second chip
    };
    for (const Case& c : cases) {
        const StackShape shape = ShapeOf(c.pages);
        EXPECT_EQ(shape.images, static_cast<int>(c.pages.size()));
        EXPECT_EQ(shape.channels, c.channels);
        EXPECT_EQ(shape.frames, c.frames);
    }
}

TEST_F(DataFilesTest, CsvHasALinePerChipFrameAndASummaryOfTheCompleteOnes) {
    const auto path = m_dir / "run.csv";
    {
        CsvFrameFile csv(m_messages, m_failures);
        ASSERT_TRUE(csv.Open(path, true, RunInfo{}, SummaryPathFor(path)));
        csv.OnSeriesBegun(SeriesBegun{0, 3, Now()});
        Capture(csv, {1, 2}, [](int chip, int r, int k) { return chip * 100 + r * 12 + k; });
        Capture(csv, {1, 2}, [](int chip, int r, int k) { return chip * 100 + r * 12 + k + 10; });
        // Cut short: written, but not averaged.
        Capture(
            csv, {1}, [](int, int, int) { return 99999; }, false);
        csv.OnSeriesFinished(SeriesFinished{2, 12, 3, {}, {}});
    }
    ASSERT_TRUE(m_messages.messages.empty());
    const auto rows = CsvRows(path);
    // The header, two chips in each of two captures, and the one frame that was cut short.
    ASSERT_EQ(rows.size(), 6u);
    ASSERT_EQ(rows[0].size(), 11u + 144u);
    EXPECT_EQ(rows[0][0], "frame");
    EXPECT_EQ(rows[0][11], "p_r00_c00");
    EXPECT_EQ(rows[0].back(), "p_r11_c11");
    // frame, chip, saturated, flagged, clamped, complete
    EXPECT_EQ(rows[2][0], "1");
    // Row 2 is the second chip of the first capture, as each chip's frame has a line of its own.
    EXPECT_EQ(rows[2][3], "2");
    EXPECT_EQ(rows[2][7], "1");  // the first pixel has hb 255
    EXPECT_EQ(rows[2][8], "1");
    EXPECT_EQ(rows[2][9], "0");
    EXPECT_EQ(rows[2][10], "1");
    // Eleven fields come before the pixels, and pixel 13 is row 1, column 1: 2 * 100 + 12 + 1 =
    // 213.
    EXPECT_EQ(rows[2][11 + 13], "213");
    EXPECT_EQ(rows[5][0], "3");
    EXPECT_EQ(rows[5][9], "144");  // 99999 lies above 65535
    EXPECT_EQ(rows[5][10], "0");

    const auto summary = CsvRows(m_dir / "run_summary.csv");
    // One header line, then 144 pixels for each of the two chips. The 99999 frame adds no lines
    // and must not change the averages.
    ASSERT_EQ(summary.size(), 1u + 2 * 144);
    EXPECT_EQ(summary[0], (std::vector<std::string>{"chip", "row", "col", "frames", "mean", "sd"}));
    // Chip 1, row 0, col 1: 101 and 111 over the two complete frames.
    EXPECT_EQ(summary[2], (std::vector<std::string>{"1", "0", "1", "2", "106.0000", "7.0711"}));
}

TEST_F(DataFilesTest, FilesThatCannotBeMadeOrWrittenAreReportedWithPathAndReason) {
    const auto missing = m_dir / "no-such-folder" / "x.csv";
    CsvFrameFile csv(m_messages, m_failures);
    EXPECT_FALSE(csv.Open(missing, true, RunInfo{}));
    TiffStack tiff(m_messages, m_failures);
    EXPECT_FALSE(tiff.Open(m_dir / "no-such-folder" / "x.tif", true, RunInfo{}));
    EXPECT_TRUE(csv.Failed());
    EXPECT_TRUE(tiff.Failed());
    ASSERT_EQ(m_messages.messages.size(), 2u);
    EXPECT_EQ(m_messages.messages[0].text,
              "Can't create " + missing.string() + ": No such file or directory");
    EXPECT_THAT(m_messages.messages[1].text, HasSubstr("no-such-folder/x.tif: "));
    EXPECT_EQ(m_failures, 2);

    // A full disk: the TIFF's header already fails, the CSV's first frame; each is reported
    // once and the run goes on for the other outputs.
    m_messages.messages.clear();
    CsvFrameFile full(m_messages, m_failures);
    TiffStack fullTiff(m_messages, m_failures);
    CsvFrameFile good(m_messages, m_failures);
    // Opening succeeds because /dev/full refuses writes, not opens, so this error can only come up
    // later.
    ASSERT_TRUE(full.Open("/dev/full", true, RunInfo{}));
    EXPECT_FALSE(fullTiff.Open("/dev/full", true, RunInfo{}));
    ASSERT_TRUE(good.Open(m_dir / "good.csv", true, RunInfo{}));
    // The second round would repeat a report if a failed writer did not remember its failure. The
    // TIFF that never opened gets the events as well and has to ignore them.
    for (int n = 0; n < 2; ++n)
        for (FrameListener* out : std::initializer_list<FrameListener*>{&full, &fullTiff, &good})
            Capture(*out, {1}, [](int, int, int) { return 1; });
    // Text still in a buffer meets the device only when it is flushed, so both files are closed
    // before the messages are counted.
    full.Close();
    good.Close();
    ASSERT_EQ(m_messages.messages.size(), 2u);
    EXPECT_THAT(m_messages.messages[0].text, HasSubstr("Can't create /dev/full: "));
    EXPECT_EQ(m_messages.messages[1].text, "Can't write to /dev/full: No space left on device");
    EXPECT_TRUE(full.Failed());
    EXPECT_FALSE(good.Failed());
    // Two from the missing folder and two from the full device.
    EXPECT_EQ(m_failures, 4);  // each failed file once
    EXPECT_EQ(CsvRows(m_dir / "good.csv").size(), 3u);
}

TEST_F(DataFilesTest, ExistingFilesAreKeptUnlessReplacingWasAsked) {
    const auto path = m_dir / "kept.csv";
    std::ofstream(path) << "earlier run\n";
    CsvFrameFile csv(m_messages, m_failures);
    // The second argument is the permission to replace; with false an existing file makes Open
    // fail and keeps its contents.
    EXPECT_FALSE(csv.Open(path, false, RunInfo{}));
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "earlier run");
}

}  // namespace
}  // namespace sorvain
