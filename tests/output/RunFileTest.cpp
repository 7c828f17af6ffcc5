/*
 * Writes one small simulated run through the CSV and the TIFF output, then checks what the run
 * reader makes of the two files. The fixture's SetUp drives both outputs with the same events and
 * keeps the frames in memory, and the tests use those frames as the truth to compare against.
 * Further tests read a run folder, feed in damaged copies of the same bytes and expect a refusal
 * that states its reason, and replay a run that was read to a listener. The outputs must be closed
 * before anything is read, which SetUp does before any test body runs.
 */
#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/CsvOutput.h"
#include "output/RunFile.h"
#include "output/RunPlayback.h"
#include "output/TiffOutput.h"
#include "support/FileText.h"
#include "support/RecordingMessageSink.h"
#include "support/TempFolder.h"

namespace sorvain {
namespace {

using ::testing::HasSubstr;

using test::ReadAll;

// Binary mode keeps the bytes as given, and the temporary stream is closed at the end of the
// statement, so the file is whole on disk before the caller reads, copies or resizes it.
void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes a capture run of three captures of chips 1 and 2, 12x12, through a CSV and a TIFF:
// chip 2 is cut short after 7 rows in the second capture, and values lie beyond 16 bits.
class RunFileTest : public ::testing::Test {
  protected:
    // An ASSERT that fails here keeps the test body from running, so no test reads a file that was
    // only half written. Both outputs get the same start time and the same frames; only the path
    // in the run differs between the two Open calls.
    void SetUp() override {
        FrameSettings s;
        s.chipsInstalled = 2;
        s.channels = {true, true, false, false};
        s.intTime = {2.5f, 3.0f, 1.0f, 1.0f};
        s.temperature = 24.25f;
        OutputRun run;
        run.info.version = "9.9";
        run.info.instrument = {"instrument: simulated", "simulated chips: 2"};
        run.info.chipIds = {"A1", "B2", "", ""};
        run.info.mapRows = {{{1, 1, 1}, {2, 2, 2}}};
        run.request.count = 3;
        run.settings = s;
        run.start = {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
        CsvOutput csv(m_messages, m_failures);
        TiffOutput tiff(m_messages, m_failures);
        run.path = m_csv;
        ASSERT_TRUE(csv.Open(run));
        run.path = m_tiff;
        ASSERT_TRUE(tiff.Open(run));
        for (int capture = 1; capture <= 3; ++capture) {
            csv.OnCaptureBegun({2});
            tiff.OnCaptureBegun({2});
            for (int chip = 1; chip <= 2; ++chip) {
                // The reference holds only until the next emplace_back, which may move the
                // vector's elements, so it is used within this pass alone.
                ChipFrameValue& f = m_live.emplace_back();
                f.chip = chip;
                f.width = 12;
                f.rows = capture == 2 && chip == 2 ? 7 : 12;
                f.complete = f.rows == 12;
                f.settings = s;
                // Frames begin 41, 42, 81, 82, 121 and 122 ms after the start. The tests below
                // rely on these numbers, such as the 41 that they look for in the CSV text.
                f.begun = {run.start.wall + std::chrono::milliseconds(40 * capture + chip),
                           run.start.monotonic + std::chrono::milliseconds(40 * capture + chip)};
                // Each pixel tells where it came from: capture 1, chip 1, row 1, column 0 gives
                // 100 + 10 + 12 + 0 = 122. Rows that were not taken keep what the new frame held.
                for (int r = 0; r < f.rows; ++r)
                    for (int k = 0; k < 12; ++k)
                        f.values[r][k] = 100 * capture + 10 * chip + r * 12 + k;
                // One pixel lies outside 0 to 65535 in each frame: -3 in captures 1 and 2, 70000
                // in capture 3. The CSV has to keep them, while the TIFF has to bring them to 0
                // and 65535.
                f.values[0][0] = capture == 3 ? 70000 : -3;
                f.saturated = chip;
                csv.OnFrameBegun({chip, 12, s, f.begun});
                tiff.OnFrameBegun({chip, 12, s, f.begun});
                csv.OnFrameFinished(f);
                tiff.OnFrameFinished(f);
            }
        }
        csv.Close();
        tiff.Close();
        ASSERT_EQ(m_failures, 0);
    }

    // Declared before the two paths because they are built from it; members are initialised in the
    // order of declaration.
    test::TempFolder m_temp;
    std::filesystem::path m_csv = m_temp.path() / "run.csv";
    std::filesystem::path m_tiff = m_temp.path() / "run.tif";
    std::vector<ChipFrameValue> m_live;
    test::RecordingMessageSink m_messages;
    int32_t m_failures = 0;
};

TEST_F(RunFileTest, CsvAndTiffReadBackAsTheFramesTheyWereWrittenFrom) {
    for (const auto& path : {m_csv, m_tiff}) {
        SCOPED_TRACE(path.string());
        const bool tiff = path == m_tiff;
        const RunRead read = ReadRunFile(path);
        ASSERT_TRUE(read.run) << read.error;
        const RecordedRun& run = *read.run;
        EXPECT_EQ(run.kind, tiff ? "TIFF" : "CSV");
        EXPECT_EQ(run.info.version, "9.9");
        EXPECT_EQ(run.info.instrument,
                  (std::vector<std::string>{"instrument: simulated", "simulated chips: 2"}));
        EXPECT_EQ(run.info.chipIds[1], "B2");
        EXPECT_EQ(run.info.mapRows[1], (std::array<int, 3>{2, 2, 2}));
        EXPECT_EQ(run.request.count, 3);
        EXPECT_FALSE(run.series);
        EXPECT_EQ(run.settings.intTime[1], 3.0f);
        EXPECT_EQ(run.captures, 3);
        // Fatal on a mismatch, since the loop below indexes the frames that were read by the
        // positions of the live ones.
        ASSERT_EQ(run.frames.size(), m_live.size());
        for (size_t i = 0; i < m_live.size(); ++i) {
            const ChipFrameValue& want = m_live[i];
            const ChipFrameValue& got = run.frames[i].value;
            // Two chips per capture: indexes 0 and 1 belong to capture 1, 2 and 3 to capture 2, 4
            // and 5 to capture 3.
            EXPECT_EQ(run.frames[i].capture, static_cast<int>(i / 2 + 1));
            EXPECT_EQ(got.chip, want.chip);
            EXPECT_EQ(got.complete, want.complete);
            EXPECT_EQ(got.rows, want.rows);
            EXPECT_EQ(got.saturated, want.saturated);
            EXPECT_EQ(got.marks, PixelMarks::CountsOnly);
            EXPECT_EQ(got.fromSixteenBits, tiff);
            // The clock of a run that was read counts from the start of the run in whole
            // milliseconds. The expected value is the distance to the first frame plus that
            // frame's own 41 ms: capture 2, chip 1 lies 40 ms after the first frame and so reads
            // 81 ms.
            EXPECT_EQ(got.begun.monotonic.time_since_epoch(),
                      std::chrono::floor<std::chrono::milliseconds>(
                          want.begun.monotonic - m_live.front().begun.monotonic) +
                          std::chrono::milliseconds(41));
            // Goes over all 12 rows even for the frame cut short after 7, so the rows it never
            // took must read back as the live frame holds them, too.
            for (int r = 0; r < 12; ++r)
                for (int k = 0; k < 12; ++k)
                    ASSERT_EQ(got.values[r][k],
                              tiff ? std::clamp(want.values[r][k], 0, 65535) : want.values[r][k]);
            // A frame cut short carries no average after reading, whatever rows it has.
            EXPECT_EQ(got.average.has_value(), want.complete);
        }
    }
}

TEST_F(RunFileTest, AStackOfASeriesAveragesReadsBackAsARunWithoutFrames) {
    // "Save Image" once a series ended: a page of averages per chip, no frame of the run.
    const auto path = m_temp.path() / "average.tif";
    TiffOutput tiff(m_messages, m_failures);
    OutputRun run;
    run.path = path;
    run.settings = m_live.front().settings;
    run.start = {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
    ASSERT_TRUE(tiff.Open(run));
    tiff.OnCaptureBegun({2});
    for (int chip = 1; chip <= 2; ++chip) {
        // The first two live frames are chips 1 and 2 of capture 1, both complete, and stand in
        // for the averages. OnSeriesAverage takes the place of OnFrameFinished, so the stack gets
        // its pages without a finished frame.
        ChipFrameValue average = m_live[static_cast<size_t>(chip - 1)];
        tiff.OnFrameBegun({chip, 12, average.settings, average.begun});
        tiff.OnSeriesAverage(average, 3);
    }
    tiff.Close();
    ASSERT_EQ(m_failures, 0);
    const RunRead read = ReadRunFile(path);
    // Reading has to succeed: a stack without frames is a valid run with an empty list, not an
    // error.
    ASSERT_TRUE(read.run) << read.error;
    EXPECT_TRUE(read.run->frames.empty());
}

// A protocol's run folder opens as its last step that took frames, its CSV before its TIFF.
TEST_F(RunFileTest, ARunFolderReadsAsItsLastStepsFrames) {
    const std::filesystem::path folder = m_temp.path() / "Runs" / "2026-12-19_120000_two";
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(ReadRunFile(folder).run) << "no manifest: no run folder";
    // With the manifest alone the folder is still refused, as no step has left a frames file in
    // it.
    WriteAll(folder / "manifest.json", "{}");
    EXPECT_THAT(ReadRunFile(folder).error, HasSubstr("not a run folder"));
    std::filesystem::copy_file(m_csv, folder / "02_series.csv");
    std::filesystem::copy_file(m_tiff, folder / "05_capture.tif");
    std::filesystem::copy_file(m_csv, folder / "05_capture.csv");
    // Shares the step number and the .csv ending with the real frames file and sorts after it by
    // name, so picking the last CSV by name would open this text instead.
    WriteAll(folder / "05_capture_regions.csv", "not frames");
    const RunRead read = ReadRunFile(folder);
    ASSERT_TRUE(read.run) << read.error;
    // The path has to be checked as well as the count: the three copied files hold the same six
    // frames, so the count alone can't tell which one was opened.
    EXPECT_EQ(read.run->path, folder / "05_capture.csv");
    EXPECT_EQ(read.run->frames.size(), m_live.size());
}

TEST_F(RunFileTest, ARunFileThatIsNotWholeOrNotSorvainsIsRefusedWithItsReason) {
    const std::string csv = ReadAll(m_csv);
    const std::string tif = ReadAll(m_tiff);
    // Changes the first match only and gives an empty string when there is none. The loop below
    // turns that into a failure, so a case can't pass on a text that it never changed.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    // Each case breaks one thing and names a piece of the message it must cause. The edits inside
    // the TIFF replace four bytes by four, so no offset in it moves. A zero in bytes 4 to 7, where
    // a TIFF holds the offset of its first directory, means that it has no page. 2000000000 still
    // fits a 32-bit integer, so that case meets the bound on captures and not a failure to parse
    // the number.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "no \"program:\" line"},
        {"cut in its header", csv.substr(0, 300), "line where one belongs"},
        {"cut in a frame", csv.substr(0, csv.size() / 2), "fields, not 157"},
        {"another column header", replaced(csv, "frame,time,", "capture,time,"),
         "not the column header"},
        {"a chip of none", replaced(csv, ",41,1,", ",41,5,"), "does not read"},
        {"a pixel beyond 32 bits", replaced(csv, ",122,", ",99999999999,"), "no 32-bit integer"},
        {"frames out of order", replaced(csv, "\n2,", "\n9,"), "out of order"},
        {"a bad time", replaced(csv, "T", "X"), "\"start:\""},
        {"captures past bound", replaced(csv, "# captures: 3", "# captures: 2000000000"),
         "more than 100000 captures"},
        {"a TIFF cut short", tif.substr(0, 2000), "outside the file"},
        {"a TIFF without pages", tif.substr(0, 4) + std::string(4, '\0'), "no page"},
        {"a big-endian TIFF", std::string("MM\0*", 4) + tif.substr(4), "not a little-endian TIFF"},
        {"a TIFF without Info", replaced(tif, "ofni", "xxxx"), "no Info text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case named "empty" may have no bytes; in any other, an empty text means that
        // the wanted piece was not found.
        ASSERT_FALSE(c.bytes.empty() && std::string(c.name) != "empty");
        const RunRead read = ReadRunBytes(c.bytes, "x.dat");
        EXPECT_FALSE(read.run);
        EXPECT_THAT(read.error, HasSubstr("x.dat is no "));
        EXPECT_THAT(read.error, HasSubstr(c.says));
    }

    // A directory, a FIFO and a file past the bound are not read at all.
    const auto fifo = m_temp.path() / "fifo";
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto large = m_temp.path() / "large.csv";
    WriteAll(large, csv);
    // Grows the file to one byte past the bound. It begins with a run that reads well, so its size
    // is what gets it refused.
    std::filesystem::resize_file(large, kMaxRunFileBytes + 1);
    EXPECT_THAT(ReadRunFile(m_temp.path()).error,
                HasSubstr("is a folder, not a run folder with a step's frames file"));
    EXPECT_THAT(ReadRunFile(fifo).error, HasSubstr("is not a regular file"));
    EXPECT_THAT(ReadRunFile(large).error, HasSubstr("larger than a run file can be (256 MiB)"));
    EXPECT_THAT(ReadRunFile(m_temp.path() / "none.csv").error, HasSubstr("Can't read"));
}

// The run's events as the instrument told them, for any listener.
struct Heard : FrameListener {
    void OnSeriesBegun(const SeriesBegun& e) override { said += "S" + std::to_string(e.maxCount); }
    void OnCaptureBegun(const CaptureBegun&) override { said += "("; }
    void OnFrameBegun(const FrameBegun& e) override { said += std::to_string(e.chip); }
    void OnFrameFinished(const ChipFrameValue& f) override { said += f.complete ? "." : "!"; }
    void OnCaptureFinished(const CaptureFinished& e) override {
        said += e.allChipsAnswered ? ")" : "]";
    }
    void OnSeriesFinished(const SeriesFinished& e) override {
        said += "E" + std::to_string(e.frames) + ":" + std::to_string(e.statistics.Frames(2));
        // Index 1 is chip 2, as the chips count from 1. The value stays 0 unless a series
        // finishes.
        average = e.averages[1][3][4];
    }
    std::string said;
    int32_t average = 0;
};

TEST_F(RunFileTest, PlayingARunTellsItsCapturesAndASeriesItsAveragesOfCompleteFrames) {
    RunRead read = ReadRunFile(m_csv);
    ASSERT_TRUE(read.run);
    Heard capture;
    PlayRun(*read.run, {&capture});
    // The run was not a series, so neither S nor E appears. Chip 2 of the second capture was cut
    // short, which gives both the "!" and the "]".
    EXPECT_EQ(capture.said, "(1.2.)(1.2!](1.2.)");

    read.run->series = true;
    // Gives the "()" before the E: a capture without frames is still told as begun and finished,
    // and it counts in the 4 of "E4". The 2 after the colon leaves out chip 2's short frame.
    read.run->captures = 4;  // a last capture that took no frame
    Heard series;
    PlayRun(*read.run, {&series});
    EXPECT_EQ(series.said, "S3(1.2.)(1.2!](1.2.)()E4:2");
    // From the formula in SetUp: 100 + 20 + 3 * 12 + 4 = 160, and 300 + 20 + 36 + 4 = 360, so 260
    // is expected.
    EXPECT_EQ(series.average, (160 + 360) / 2);  // chip 2, row 3, col 4: captures 1, 3

    // The new run takes the version given here, while the 9.9 of the file that was read moves into
    // the origin lines, next to that file's path and hash.
    const OutputRun again = AnalysisRun(*read.run, "10.0", nullptr);
    EXPECT_EQ(again.info.version, "10.0");
    EXPECT_EQ(again.info.origin,
              (std::vector<std::string>{
                  "analysed from " + m_csv.string() + " (SHA-256 " + read.run->sha256 + ")",
                  "original program: Sorvain 9.9"}));
}

}  // namespace
}  // namespace sorvain
