/*
 * Sends made-up captures through the CSV and TIFF outputs, alone or in an OutputSet, and checks
 * the finished files, the partial files beside them, the messages and the failure count. The order
 * of calls is Open with a run, then for each capture its begin and the begin and finish of each
 * chip frame, and last Close, which puts the partial file in place under its real name. The
 * fixture keeps the frames it sent and adds up their statistics, so expected values can be taken
 * from them. Other tests make a run end without frames, run out of space or lose its place, and
 * check that earlier files stay as they were.
 */
#include <sys/resource.h>
#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/CsvOutput.h"
#include "output/OutputSet.h"
#include "output/PendingFile.h"
#include "output/TiffOutput.h"
#include "support/FileText.h"
#include "support/RecordingMessageSink.h"
#include "support/TempFolder.h"
#include "support/TiffPages.h"

namespace sorvain {
namespace {

using ::testing::HasSubstr;

using test::ReadAll;

// ASCII text as ImageJ's metadata holds it: UTF-16, little-endian.
std::string Utf16(const std::string& text) {
    // Works for ASCII only: each character becomes itself and a zero byte, so "1" gives 31 00.
    // Other characters have to be spelled out in bytes by the test.
    std::string out;
    for (const char c : text)
        out += std::string{c, '\0'};
    return out;
}

class DataFilesTest : public ::testing::Test {
  protected:
    DataFilesTest() {
        m_settings.chipsInstalled = 2;
        // Channels 1 and 2 are ticked, which the TIFF info must repeat as "ticked channels: 1 2".
        m_settings.channels = {true, true, false, false};
        m_settings.temperature = 25.5f;
    }

    // The start is the fixture's m_start, from which elapsed times are counted. With an OutputSet
    // the path is left empty, as each request brings its own.
    OutputRun Run(const std::filesystem::path& path, bool series = false) const {
        OutputRun run;
        run.path = path;
        run.series = series;
        run.settings = m_settings;
        run.start = m_start;
        return run;
    }

    // One capture of the given chips; each pixel from fill(chip, row, col). A chip frame of
    // rows < 12 is cut short. Its frames begin now, or atMs after the run's start, a
    // millisecond apart.
    template <typename Fill>
    void Capture(FrameListener& out, const std::vector<int>& chips, Fill fill, int rows = 12,
                 std::optional<int> atMs = std::nullopt) {
        // Sent once per capture, however few chips follow. An output learns from it that a time
        // point exists, and so can leave blank pages for the chips not taken.
        out.OnCaptureBegun(CaptureBegun{2});
        for (int chip : chips) {
            // A deque keeps references to its elements valid when it grows at the end, so f stays
            // good while more frames are added.
            ChipFrameValue& f = m_frames.emplace_back();
            f.chip = chip;
            f.width = 12;
            f.rows = rows;
            f.complete = rows == 12;
            f.settings = m_settings;
            f.begun =
                f.finished = {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
            if (atMs) {
                // Chip 2 begins 1 ms after chip 1: with atMs 9000 its frame is at 9001. Wall and
                // monotonic time move together.
                const std::chrono::milliseconds after(*atMs + chip - 1);
                f.begun = f.finished = {m_start.wall + after, m_start.monotonic + after};
            }
            // Rows from the cut onwards are not filled and stay 0.
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < 12; ++k) {
                    f.values[r][k] = fill(chip, r, k);
                    f.sum += f.values[r][k];
                }
            if (f.complete) {
                // The average is cut to an integer and the mean is exact: a sum of 39096 gives 271
                // and 271.5. A frame cut short gets neither and stays out of the statistics.
                f.average = f.sum / 144;
                f.mean = f.sum / 144.0;
                m_statistics.Add(f);
            }
            f.saturated = 1;
            f.flagged = 2;
            // An output has to see the begin before the finish, so both are sent here although the
            // frame is already filled.
            out.OnFrameBegun(FrameBegun{chip, 12, m_settings, f.begun});
            out.OnFrameFinished(f);
        }
    }

    test::TempFolder m_temp;
    std::filesystem::path m_dir = m_temp.path();
    EventTime m_start{std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
    FrameSettings m_settings;
    std::deque<ChipFrameValue> m_frames;  // what the events carried, in order
    // Adds up over all captures of a test and is not cleared between them.
    SeriesStatistics m_statistics;
    test::RecordingMessageSink m_messages;
    // Given to the outputs by reference, so the failures of several files add up in one count.
    int32_t m_failures = 0;
};

// Splits at each comma and knows no quoting, which is enough for the fields checked here. Lines
// starting with # are comments and are left out.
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
        // getline gives no field after a final comma, so "a,b," would yield two fields. Adding the
        // empty one keeps columns countable from the end.
        if (line.ends_with(","))
            fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(DataFilesTest, TiffPixelsLieInOneBlockInTimeByChipOrderClampedTo16Bits) {
    const auto path = m_dir / "s.tif";
    TiffOutput tiff(m_messages, m_failures);
    ASSERT_TRUE(tiff.Open(Run(path)));
    for (int n = 0; n < 3; ++n)
        Capture(tiff, {1, 2}, [n](int chip, int r, int k) {
            // One pixel below and one above the 16-bit range, to be stored as 0 and 65535. The
            // other values lie in a separate range for each frame, so a page in the wrong place
            // would show.
            if (r == 0 && k == 0)
                return -5;
            if (r == 0 && k == 1)
                return 70000;
            return n * 1000 + chip * 300 + r * 12 + k;
        });
    // While the output is open its data lie in one partial file beside the target; after Close
    // none is left.
    EXPECT_EQ(PartialFilesBeside(path).size(), 1u);
    tiff.Close();
    ASSERT_TRUE(m_messages.messages.empty());
    EXPECT_TRUE(PartialFilesBeside(path).empty());

    const std::vector<test::TiffPage> pages = test::TiffPages(path);
    ASSERT_EQ(pages.size(), 6u);
    const std::string bytes = ReadAll(path);
    for (size_t page = 0; page < pages.size(); ++page) {
        const test::TiffPage& p = pages[page];
        // The header takes 8 bytes and a page 12 x 12 x 2 = 288, so page 3 starts at 872. Nothing
        // may lie between the pages, or the stack could not be read as one block.
        EXPECT_EQ(p.stripOffset, 8 + page * 288) << "page " << page;
        // The chip changes fastest: page 3 is frame 3 / 2 + 1 = 2 and chip 3 % 2 + 1 = 2.
        EXPECT_EQ(p.name, "frame " + std::to_string(page / 2 + 1) + " chip " +
                              std::to_string(page % 2 + 1));
        for (uint32_t r = 0; r < 12; ++r)
            for (int k = 0; k < 12; ++k) {
                const uint16_t want =
                    static_cast<uint16_t>(std::clamp(m_frames[page].values[r][k], 0, 65535));
                EXPECT_EQ(p.rows[r][static_cast<size_t>(k)], want);
                // Read as one block, as ImageJ reads a stack.
                const size_t at = 8 + page * 288 + (r * 12 + static_cast<size_t>(k)) * 2;
                // Put together low byte first, as the file is little-endian, without going through
                // the page tables.
                EXPECT_EQ(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8, want);
            }
    }
    // The count of images must equal channels times frames, here 2 x 3.
    EXPECT_THAT(pages[0].description,
                HasSubstr("images=6\nchannels=2\nframes=3\nhyperstack=true\n"));
    // ImageJ's Info and slice labels, UTF-16 in the file's byte order.
    EXPECT_THAT(bytes, HasSubstr(std::string("JIJIofni\1\0\0\0lbal\6\0\0\0", 20)));
    EXPECT_THAT(bytes, HasSubstr(Utf16("ticked channels: 1 2\n")));
    EXPECT_THAT(bytes, HasSubstr(Utf16("frame 3 chip 2")));
}

// The description holds ImageJ's own keys and nothing else: ImageJ reads it as Java
// properties, and other readers take each key=value line of it for one of ImageJ's.
void ExpectOnlyImageJKeys(const std::string& description) {
    static const std::set<std::string> keys{
        "ImageJ", "images", "channels", "frames", "hyperstack", "mode",  "unit",
        "cf",     "c0",     "c1",       "vunit",  "finterval",  "tunit", "loop"};
    std::stringstream lines(description);
    for (std::string line; std::getline(lines, line);) {
        // A line without "=" is looked up whole, so a stray line of text fails as well.
        EXPECT_TRUE(keys.contains(line.substr(0, line.find('=')))) << line;
        // A backslash starts an escape in Java properties, so none may appear.
        EXPECT_EQ(line.find('\\'), std::string::npos) << line;
    }
}

TEST_F(DataFilesTest, TheFrameIntervalIsTheMeasuredOneAndTheRequestedOneIsInTheInfo) {
    const auto path = m_dir / "timed.tif";
    TiffOutput tiff(m_messages, m_failures);
    OutputRun run = Run(path, true);
    // Differs from the real pace on purpose, so that the two intervals cannot be mixed up.
    run.request.intervalMs = 500;
    ASSERT_TRUE(tiff.Open(run));
    // A capture every second, one of them late; the median holds against it.
    for (const int at : {0, 1000, 2000, 9000, 10000})
        Capture(
            tiff, {1, 2}, [](int, int, int) { return 7; }, 12, at);
    tiff.Close();
    const std::vector<test::TiffPage> pages = test::TiffPages(path);
    ASSERT_EQ(pages.size(), 10u);
    ExpectOnlyImageJKeys(pages[0].description);
    // The gaps between captures are 1000, 1000, 7000 and 1000 ms. Their median is 1000 ms, so 1
    // second; a mean would give 2500 ms.
    EXPECT_THAT(pages[0].description, HasSubstr("\nfinterval=1\ntunit=sec\n"));
    const std::string bytes = ReadAll(path);
    EXPECT_THAT(bytes, HasSubstr(Utf16("requested interval ms: 500\n")));
    EXPECT_THAT(bytes, HasSubstr(Utf16("measured interval ms: 1000.000\n")));
    // The fourth capture starts at 9000 ms and chip 2 follows 1 ms later. The saturated count of 1
    // is the one Capture sets.
    const std::string late = "frame 4 chip 2: time " +
                             IsoTime(m_start.wall + std::chrono::milliseconds(9001)) +
                             ", elapsed_ms 9001, complete 1, saturated 1\n";
    EXPECT_THAT(bytes, HasSubstr(Utf16(late)));
}

TEST_F(DataFilesTest, TheInfoKeepsEveryCharacterOfTheRunAndTheDescriptionNone) {
    const auto path = m_dir / "text.tif";
    TiffOutput tiff(m_messages, m_failures);
    OutputRun run = Run(path);
    // The text holds a real backslash followed by u0041, which a reader of Java properties would
    // turn into "A". The info must keep it as written.
    run.info.trimFile = "/data/a\\u0041b/Trim/trim.dat";
    // The "=" would make this line look like a key of its own if it got into the description.
    run.info.instrument = {"simulator faults: unplug-after=250"};
    run.info.serial = "S\xC3\xA9rie \xF0\x9F\x94\xAC \xFF";  // é, a microscope, a stray byte
    ASSERT_TRUE(tiff.Open(run));
    Capture(tiff, {1}, [](int, int, int) { return 1; });
    tiff.Close();
    const std::vector<test::TiffPage> pages = test::TiffPages(path);
    // Only chip 1 was taken, but the time point still has a page for each of the two chips.
    ASSERT_EQ(pages.size(), 2u);
    ExpectOnlyImageJKeys(pages[0].description);
    const std::string bytes = ReadAll(path);
    EXPECT_THAT(bytes, HasSubstr(Utf16("trim file: /data/a\\u0041b/Trim/trim.dat\n")));
    EXPECT_THAT(bytes, HasSubstr(Utf16("simulator faults: unplug-after=250\n")));
    // U+00E9 is one unit, E9 00. The microscope, U+1F52C, needs the surrogates D83D and DD2C,
    // stored as 3D D8 2C DD. The stray byte becomes the replacement character U+FFFD. The explicit
    // length 2 is needed because the literal holds a zero byte.
    const std::string serial = Utf16("serial: S") + std::string("\xE9\0", 2) + Utf16("rie ") +
                               "\x3D\xD8\x2C\xDD" + Utf16(" ") + "\xFD\xFF" + Utf16("\n");
    EXPECT_THAT(bytes, HasSubstr(serial));
}

TEST_F(DataFilesTest, ThePartialFileIsAStackOfThePagesSoFarAndPagesNeverTakenStayBlank) {
    const auto path = m_dir / "live.tif";
    TiffOutput tiff(m_messages, m_failures);
    ASSERT_TRUE(tiff.Open(Run(path)));
    // Gives an empty path unless exactly one partial file is there, so that reading it then fails
    // the test.
    const auto partial = [&] {
        const std::vector<std::filesystem::path> found = PartialFilesBeside(path);
        return found.size() == 1 ? found[0] : std::filesystem::path();
    };
    // The lowest value is 1001, so a 0 in the file can only be a pixel that was never written.
    const auto fill = [](int chip, int r, int k) { return 1000 * chip + r * 12 + k + 1; };
    // Chip 2 is not taken in the first capture, chip 1 not in the third.
    Capture(tiff, {1}, fill);
    Capture(tiff, {1, 2}, fill);
    std::vector<test::TiffPage> pages = test::TiffPages(partial());
    // Before Close the file has one page table, whose description already counts the whole stack:
    // 2 channels x 2 frames. The other pages are reached as one block after the first.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_THAT(pages[0].description, HasSubstr("\nimages=4\nchannels=2\nframes=2\n"));
    EXPECT_EQ(pages[0].rows[11][11], fill(1, 11, 11));
    Capture(tiff, {2}, fill);
    EXPECT_THAT(test::TiffPages(partial())[0].description, HasSubstr("\nimages=6\n"));
    // A fourth capture begins and takes nothing.
    tiff.OnCaptureBegun(CaptureBegun{2});
    tiff.Close();
    ASSERT_TRUE(m_messages.messages.empty());

    pages = test::TiffPages(path);
    ASSERT_EQ(pages.size(), 8u);
    const std::string bytes = ReadAll(path);
    for (size_t page = 0; page < 8; ++page) {
        // Page 1 is frame 1 chip 2, page 4 is frame 3 chip 1, and pages 6 and 7 are the capture
        // that took nothing.
        const bool blank = page == 1 || page == 4 || page >= 6;
        const int chip = static_cast<int>(page % 2) + 1;
        EXPECT_EQ(pages[page].name, "frame " + std::to_string(page / 2 + 1) + " chip " +
                                        std::to_string(chip) + (blank ? " not taken" : ""));
        // Pixels lie row by row: number 30 is row 2, column 6.
        for (size_t at = 0; at < 144; ++at) {
            const size_t offset = 8 + page * 288 + at * 2;
            const int value = uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8;
            ASSERT_EQ(value,
                      blank ? 0 : fill(chip, static_cast<int>(at / 12), static_cast<int>(at % 12)))
                << "page " << page << " pixel " << at;
        }
    }
}

TEST_F(DataFilesTest, PagesShowingASeriesAverageOrAFrameCutShortSaySo) {
    const auto path = m_dir / "shown.tif";
    TiffOutput tiff(m_messages, m_failures);
    ASSERT_TRUE(tiff.Open(Run(path)));
    tiff.OnCaptureBegun(CaptureBegun{2});
    ChipFrameValue average;
    average.chip = 1;
    average.width = average.rows = 12;
    average.complete = true;
    average.values[0][0] = 321;
    tiff.OnFrameBegun(FrameBegun{1, 12, m_settings, m_start});
    // The average comes in place of the chip's OnFrameFinished and fills the page of the frame
    // begun just before.
    tiff.OnSeriesAverage(average, 20);
    // Starts as a copy, so only the chip, the row count and the complete flag set it apart from
    // the average.
    ChipFrameValue cut = average;
    cut.chip = 2;
    cut.rows = 5;
    cut.complete = false;
    tiff.OnFrameBegun(FrameBegun{2, 12, m_settings, m_start});
    tiff.OnFrameFinished(cut);
    tiff.Close();
    const std::vector<test::TiffPage> pages = test::TiffPages(path);
    ASSERT_EQ(pages.size(), 2u);
    // The label of an average has no frame number, since it stands for many frames.
    EXPECT_EQ(pages[0].name, "chip 1 series average of 20 complete frames");
    EXPECT_EQ(pages[0].rows[0][0], 321);
    EXPECT_EQ(pages[1].name, "frame 1 chip 2 incomplete: 5 of 12 rows");
    const std::string bytes = ReadAll(path);
    // The average's line in the info ends after its label, while the line of a measured frame goes
    // on with its time.
    EXPECT_THAT(bytes, HasSubstr(Utf16("\nchip 1 series average of 20 complete frames\n")));
    EXPECT_THAT(bytes, HasSubstr(Utf16("\nframe 1 chip 2 incomplete: 5 of 12 rows: time ")));
}

TEST_F(DataFilesTest, AStackPastFourGigabytesIsRefusedBeforeAnyOffsetWrapsAround) {
    const auto path = m_dir / "huge.tif";
    TiffOutput tiff(m_messages, m_failures);
    ASSERT_TRUE(tiff.Open(Run(path)));
    // A real frame at the start gives the run something to save, so the refusal below is not just
    // a run without frames.
    Capture(tiff, {1}, [](int, int, int) { return 1; });
    // 288-byte pages of two channels: capture 7,500,000 lies past 4 GiB.
    for (int n = 1; n < 7'500'000; ++n)
        tiff.OnCaptureBegun(CaptureBegun{2});
    // 7,500,000 captures of 2 x 288 = 576 bytes lie before this one, so its page would start at
    // 4,320,000,008. That is more than the 4,294,967,296 a 32-bit offset can reach.
    Capture(tiff, {1}, [](int, int, int) { return 1; });
    tiff.Close();
    ASSERT_EQ(m_messages.messages.size(), 1u);
    EXPECT_EQ(m_messages.messages[0].text, "Can't write to " + path.string() + ": File too large");
    EXPECT_EQ(m_failures, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The partial file goes too: after this failure nothing at all is left in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir));
}

TEST_F(DataFilesTest, ARunCutShortKeepsTimePointsByChipsWithBlankPagesMarked) {
    const auto path = m_dir / "cut.tif";
    TiffOutput tiff(m_messages, m_failures);
    ASSERT_TRUE(tiff.Open(Run(path)));
    const auto fill = [](int chip, int r, int k) { return chip * 100 + r + k; };
    Capture(tiff, {1, 2}, fill);
    Capture(tiff, {1}, fill, 5);  // chip 1 cut short, chip 2 never asked
    Capture(tiff, {2}, fill, 0);  // chip 2 asked and never answered
    tiff.Close();
    const std::vector<test::TiffPage> pages = test::TiffPages(path);
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_THAT(pages[0].description, HasSubstr("images=6\nchannels=2\nframes=3\n"));
    // Pages 2 and 3 are frame 2. A frame with some rows is called incomplete; one with no rows is
    // called not taken, the same as a chip that was never asked.
    EXPECT_EQ(pages[2].name, "frame 2 chip 1 incomplete: 5 of 12 rows");
    EXPECT_EQ(pages[3].name, "frame 2 chip 2 not taken");
    EXPECT_EQ(pages[5].name, "frame 3 chip 2 not taken");
    // Row 4 is the last of the five received: 100 + 4 + 0 = 104. Row 5 was not received and is 0.
    EXPECT_EQ(pages[2].rows[4][0], 104);
    EXPECT_EQ(pages[2].rows[5][0], 0);
    for (const auto& row : pages[3].rows)
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint16_t v) { return v == 0; }));
}

TEST_F(DataFilesTest, CsvHasALinePerFrameNoAverageForIncompleteOnesAndTheSeriesSummary) {
    const auto path = m_dir / "run.csv";
    CsvOutput csv(m_messages, m_failures);
    ASSERT_TRUE(csv.Open(Run(path, true)));
    csv.OnSeriesBegun(SeriesBegun{0, 3, {}});
    Capture(csv, {1, 2}, [](int chip, int r, int k) { return chip * 100 + r * 12 + k; });
    Capture(csv, {1, 2}, [](int chip, int r, int k) { return chip * 100 + r * 12 + k + 11; });
    Capture(
        csv, {1}, [](int, int, int) { return 99999; }, 11);
    // Left at zero on purpose: the summary checked below must come from the statistics, not from
    // this store.
    const std::array<PixelGrid<int32_t>, 4> store{};
    csv.OnSeriesFinished(SeriesFinished{2, 12, 3, store, {}, m_statistics});
    csv.Close();
    ASSERT_TRUE(m_messages.messages.empty());

    const auto rows = CsvRows(path);
    // One header line and five frames; the frame cut short has a line too.
    ASSERT_EQ(rows.size(), 6u);
    // The first 13 columns describe the frame. The 144 pixel columns follow, so pixel n is in
    // column 13 + n.
    const std::vector<std::string> head(rows[0].begin(), rows[0].begin() + 13);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "frame", "time", "elapsed_ms", "chip", "temperature_c", "int_time_ms",
                        "average", "mean", "saturated", "flagged", "clamped", "complete", "rows"}));
    EXPECT_EQ(rows[0].back(), "p_r11_c11");
    // Chip 2 of the first capture: 200 + 0..143, integer and exact mean.
    EXPECT_EQ(rows[2][6], "271");
    EXPECT_EQ(rows[2][7], "271.500000");
    EXPECT_EQ(rows[2][12], "12");
    // Pixel 13 is row 1, column 1, with the value 200 + 12 + 1 = 213.
    EXPECT_EQ(rows[2][13 + 13], "213");
    // The frame cut short: written with its missing row as 0, no average, not complete.
    EXPECT_EQ(rows[5][6], "");
    EXPECT_EQ(rows[5][7], "");
    // All 11 rows received are above the range: 11 x 12 = 132 pixels.
    EXPECT_EQ(rows[5][10], "132");  // 99999 lies above 65535
    EXPECT_EQ(rows[5][11], "0");
    EXPECT_EQ(rows[5][12], "11");
    EXPECT_EQ(rows[5].back(), "0");
    EXPECT_THAT(ReadAll(path), HasSubstr("# chip frames: 5, complete: 4\n"));

    const auto summary = CsvRows(m_dir / "run_summary.csv");
    ASSERT_EQ(summary.size(), 1u + 2 * 144);
    EXPECT_EQ(summary[0], (std::vector<std::string>{"chip", "row", "col", "frames", "mean", "sd"}));
    // Chip 1, row 0, col 1: 101 and 112 over the two complete frames, sample SD.
    EXPECT_EQ(summary[2], (std::vector<std::string>{"1", "0", "1", "2", "106.5000", "7.7782"}));
}

TEST_F(DataFilesTest, AnEarlierFileSurvivesARunWithoutFramesAndOneThatFailsToWrite) {
    const auto csvPath = m_dir / "kept.csv";
    const auto tiffPath = m_dir / "kept.tif";
    std::ofstream(csvPath) << "earlier run\n";
    std::ofstream(tiffPath) << "earlier stack";
    OutputSet outputs(m_messages, m_failures);
    const std::vector<OutputRequest> both{{"csv", csvPath}, {"tiff", tiffPath}};
    ASSERT_TRUE(outputs.Open(both, Run({})));
    // No frame came, so Close puts nothing in place and lists nothing as written.
    outputs.Close();
    EXPECT_EQ(ReadAll(csvPath), "earlier run\n");
    EXPECT_EQ(ReadAll(tiffPath), "earlier stack");
    EXPECT_TRUE(outputs.Written().empty());

    // A full disk as a file size limit: the partial files fail, the earlier ones stay whole.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so it may be raised again to its old value.
    small.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &small);
    ASSERT_TRUE(outputs.Open(both, Run({})));
    for (int n = 0; n < 3; ++n)
        Capture(outputs, {1, 2}, [](int, int r, int k) { return r * k; });
    outputs.Close();
    // The limit holds for the whole process, so it is put back before the checks, where a failed
    // ASSERT would leave the test early.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(ReadAll(csvPath), "earlier run\n");
    EXPECT_EQ(ReadAll(tiffPath), "earlier stack");
    // One failure and one message for each file, however many writes failed after the first.
    EXPECT_EQ(m_failures, 2);
    ASSERT_EQ(m_messages.messages.size(), 2u);
    EXPECT_EQ(m_messages.messages[0].text,
              "Can't write to " + csvPath.string() + ": File too large");
    EXPECT_TRUE(PartialFilesBeside(csvPath).empty());
}

TEST_F(DataFilesTest, ARunWithoutFramesWritesNoDataFileAndKeepsAnEarlierOne) {
    auto regions = std::make_shared<RegionSet>();
    regions->regions.push_back({"spot", 1, std::nullopt, {{0, 0}, {0, 1}}});
    // The first round has no earlier files and the second has one at each path, so both "nothing
    // is made" and "nothing is replaced" are checked.
    for (const bool earlier : {false, true}) {
        std::vector<OutputRequest> all;
        for (const char* name : {"none.csv", "none.tif", "none_regions.csv"}) {
            const auto path = m_dir / name;
            std::filesystem::remove(path);
            if (earlier)
                std::ofstream(path) << "earlier";
            // Comparing with a std::string compares the text; two plain literals would compare
            // addresses.
            all.push_back({name == std::string("none.csv")   ? "csv"
                           : name == std::string("none.tif") ? "tiff"
                                                             : "regions",
                           path});
        }
        OutputSet outputs(m_messages, m_failures);
        // A series run, for which a summary would be due as well; the last check of the round
        // shows that none is made.
        OutputRun run = Run({}, true);
        run.regions = regions;
        ASSERT_TRUE(outputs.Open(all, run));
        outputs.Close();
        EXPECT_TRUE(outputs.Written().empty());
        for (const OutputRequest& request : all) {
            EXPECT_EQ(std::filesystem::exists(request.path), earlier) << request.path;
            if (earlier) {
                EXPECT_EQ(ReadAll(request.path), "earlier");
            }
            EXPECT_TRUE(PartialFilesBeside(request.path).empty());
        }
        EXPECT_FALSE(std::filesystem::exists(m_dir / "none_summary.csv"));
    }
    EXPECT_TRUE(m_messages.messages.empty());
}

// A file that cannot be put in place at the end keeps its frames in its partial file, which the
// message names, and no summary of them is put beside it.
TEST_F(DataFilesTest, AFileThatCannotBePutInPlaceKeepsItsPartialFileAndNoSibling) {
    const auto path = m_dir / "late.csv";
    CsvOutput csv(m_messages, m_failures);
    ASSERT_TRUE(csv.Open(Run(path, true)));
    csv.OnSeriesBegun(SeriesBegun{0, 2, {}});
    Capture(csv, {1}, [](int, int r, int k) { return r + k; });
    const std::array<PixelGrid<int32_t>, 4> store{};
    csv.OnSeriesFinished(SeriesFinished{1, 12, 1, store, {}, m_statistics});
    // Made only after Open, so that just the final step fails. The file put inside keeps the
    // folder from being removed as an empty one.
    std::filesystem::create_directory(path);  // the place is taken meanwhile
    std::ofstream(path / "keep") << "x";
    csv.Close();

    const std::vector<std::filesystem::path> left = PartialFilesBeside(path);
    ASSERT_EQ(left.size(), 1u);
    // The partial file still holds the line of frame 1. A file that failed while being written
    // loses its partial file; one that was written in full keeps it.
    EXPECT_THAT(ReadAll(left[0]), HasSubstr("\n1,"));
    ASSERT_EQ(m_messages.messages.size(), 1u);
    EXPECT_THAT(m_messages.messages[0].text,
                HasSubstr("its frames are kept in " + left[0].string()));
    // The summary would describe a file that is not in its place, so it is left out, with no
    // partial file of its own either.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "late_summary.csv"));
    EXPECT_TRUE(PartialFilesBeside(m_dir / "late_summary.csv").empty());
    EXPECT_EQ(m_failures, 1);
}

TEST_F(DataFilesTest, FilesThatCannotBeMadeAreReportedWithPathAndReason) {
    const auto missing = m_dir / "no-such-folder" / "x.csv";
    OutputSet outputs(m_messages, m_failures);
    // Files that cannot be made do not turn the result false: each is reported and counted, and
    // the set is then simply not open.
    ASSERT_TRUE(
        outputs.Open({{"csv", missing}, {"tiff", m_dir / "no-such-folder" / "x.tif"}}, Run({})));
    EXPECT_FALSE(outputs.IsOpen());
    // An unknown kind of output is what makes Open return false. It adds neither a message nor a
    // failure, so both counts stay at 2.
    EXPECT_FALSE(outputs.Open({{"bmp", m_dir / "x.bmp"}}, Run({})));
    ASSERT_EQ(m_messages.messages.size(), 2u);
    EXPECT_EQ(m_messages.messages[0].text,
              "Can't create " + missing.string() + ": No such file or directory");
    EXPECT_THAT(m_messages.messages[1].text, HasSubstr("no-such-folder/x.tif: "));
    EXPECT_EQ(m_failures, 2);
}

}  // namespace
}  // namespace sorvain
