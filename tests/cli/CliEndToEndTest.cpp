/*
 * Runs the built command-line program as a child process and checks what a script would see: exit
 * status, standard output, standard error and the files left behind. A test first writes its
 * calibration, configuration or replay files into the fixture's folder, then starts the program
 * through Run, then compares the captured text with exact strings or patterns. The folder is
 * emptied between tests but not between runs of one test, so later runs see files written by
 * earlier ones. Replay tests depend on order: their replies must stand in the sequence in which
 * the program sends its reports. The expected statuses are 0 for a clean run, 1 for no instrument,
 * 2 for refused usage or input and 3 for work not fully done.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <json/json.h>

#include "protocol/Catalogue.h"
#include "support/Hex.h"
#include "support/SettingsSequence.h"

namespace sorvain {
namespace {

namespace fs = std::filesystem;

// The status stays -1 when the shell did not exit normally, a value that no exit status can take,
// so it fails a comparison with 0 to 3.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so a test that
// must tell them apart also asks fs::exists. Binary mode keeps the \r\n line ends that the
// expected texts contain.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at \n only, so a line that ended in \r\n keeps its \r: the tests compare with "Chip #2\r"
// and "\r" for this reason. A closing \n adds no empty last line, and empty text gives no lines at
// all.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs sorvain-cli in a folder of its own, as a script would.
struct CliFixture : ::testing::Test {
    // Named after the running test and the process id, so that test processes running side by side
    // do not share files. The path goes between single quotes in the shell command of Run and
    // therefore must not contain one.
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("sorvain-cli-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The arguments reach the shell unquoted: spaces separate them, and a test passes an empty
    // argument by writing ''. Config.json is named in each run, whether or not the test has
    // written it. Both output files are replaced by the next run, so their text is read back
    // before returning.
    CliRun Run(const std::string& args) {
        const std::string command = "cd '" + dir.string() +
                                    "' && '" SORVAIN_CLI "' --config Config.json " + args +
                                    " >out.txt 2>err.txt </dev/null";
        CliRun run;
        // std::system waits for the command and returns a wait status, not an exit code, hence the
        // macros. A program killed by a signal normally shows up here as the shell's own exit code
        // of 128 plus the signal number, which still differs from the statuses the tests expect.
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = ReadAll(dir / "out.txt");
        run.err = ReadAll(dir / "err.txt");
        return run;
    }
    // Creates missing parent folders, so "Trim/trim.dat" needs no preparation. An existing file is
    // replaced, and the temporary stream closes at the end of the statement, so the text is on
    // file before the next Run starts.
    void Write(const fs::path& relative, const std::string& text) {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative, std::ios::binary) << text;
    }
};

// A calibration file with two chips, so that start-up reads no EEPROM.
constexpr char kTwoChipTrim[] =
    "DEF CHIP_A {\r\nRampgen { 0x88 }\r\n}\r\nDEF CHIP_B {\r\nRampgen { 0x88 }\r\n}\r\n";

// What the instrument answers during the start-up of a two-chip calibration, 12x12 frames:
// 34 settings, the power query, chip selection, temperature, then the firmware query.
std::string StartupReplies(const std::string& firmware) {
    std::string text = "# start-up\n";
    for (int i = 0; i < 34; ++i)
        text += "00 00 01 00 00\n";
    text += "00 00 04 00 0E 01\n";           // power on
    text += "00 00 01 00 26\n";              // chip 1 selected
    // The last four bytes are a little-endian float: 00 00 C8 41 is 0x41C80000, which is 25.0. The
    // replay test expects --temperature to print the same bytes as "25.00".
    text += "00 00 04 00 11 00 00 C8 41\n";  // 25.0 degrees
    text += firmware + "\n";
    return text;
}

// Pads a frame to the 64 bytes of a recorded line. Text of n bytes has 3n - 1 characters, so "AA
// 04 05" with 8 characters counts as (8 + 1) / 3 = 3 bytes and gets 61 times " 00". The input must
// not be empty, or the line would begin with a blank; text of 64 bytes or more comes back
// unchanged.
std::string FullLine(const std::string& frameHex) {
    std::string line = frameHex;
    const size_t bytes = (frameHex.size() + 1) / 3;
    for (size_t i = bytes; i < 64; ++i)
        line += " 00";
    return line;
}

// Goes through 3 x 2 x 2 = 12 combinations in one folder. Both input files are rewritten in each
// round, since the program would otherwise start from the previous combination.
TEST_F(CliFixture, RecordedStartUpIsTheFullSequenceForEveryChipCountFrameSizeAndRemap) {
    for (int chips : {1, 2, 4}) {
        for (bool wide : {false, true}) {
            for (bool remap : {false, true}) {
                SCOPED_TRACE(std::to_string(chips) + (wide ? " chips 24x24" : " chips 12x12") +
                             (remap ? " remap" : ""));
                Write("Trim/trim.dat", test::RegisterTrimFile(chips));
                Write("Config.json", wide ? R"({"FrameSize":1})" : R"({"FrameSize":0})");
                // With remap on, the map precedes the integration time that "Set" sends.
                const CliRun run = Run("--simulate --record record.txt info" +
                                       std::string(remap ? " --remap on --int-time 2=1" : ""));
                EXPECT_EQ(run.status, 0);
                std::vector<std::string> expected =
                    test::AllSettingsFrames(test::RegisterTrimValues(chips), wide, false);
                expected.push_back(test::frame::FwQuery());
                // Remapping adds eight reports after the firmware query: two maps and a mode
                // report, the same three once more, then the chip selection and the time. Channel
                // 2 of the command line is chip index 1 in the selection.
                if (remap) {
                    // "Channel map setup", then "Set" of channel 2, which sends the map again.
                    for (int send = 0; send < 2; ++send) {
                        expected.push_back(test::frame::Map(0, 0, 0, wide, 1.0f));
                        expected.push_back(test::frame::Map(1, 0, 1, wide, 1.0f));
                        expected.push_back(test::frame::MapMode(1));
                    }
                    expected.push_back(test::frame::Select(1));
                    expected.push_back(test::frame::IntTime(1.0f));
                }
                // The padding is applied last, to the whole list, because the record holds
                // complete 64-byte lines. Comparing the two vectors as a whole also catches a
                // missing, extra or misplaced report.
                for (auto& frame : expected)
                    frame = FullLine(frame);
                EXPECT_EQ(Lines(ReadAll(dir / "record.txt")), expected);
            }
        }
    }
}

// With neither a configuration nor a calibration file the program still starts and exits 0; the
// missing configuration is only a message on standard error. regex_match has to cover the whole
// line, so the status line may not end in blanks here, unlike the one that a calibration file
// produces.
TEST_F(CliFixture, SimulatedInfo) {
    const CliRun run = Run("--simulate info");
    EXPECT_EQ(run.status, 0);
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "KDR70 Device Detected");
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex("Device Trim Loaded: A\\d+ B\\d+ C\\d+ D\\d+")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(
        lines[2], std::regex("FW Version: [ \\d]\\d\\.\\d\\d, FuncCode: [ \\d]\\d, \\( Release "
                             "date: \\d\\d-\\d\\d-20\\d\\d \\)")))
        << lines[2];
    EXPECT_EQ(run.err, "message: Can't find the configuration json file\n");
}

// Run without --simulate or --replay, so the result depends on the machine: with an instrument
// attached this test would fail. Status 1 keeps "nothing found" apart from wrong usage (2) and
// from a run that went wrong (3).
TEST_F(CliFixture, NoInstrumentExitsOne) {
    // The HID route: this machine has no instrument.
    const CliRun run = Run("info");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Device Not Detected\nDevice Trim Data Not Loaded\nDevice not detected\n");
}

// Every reply after start-up is laid out in the order of the recorded reports: binning, channels,
// temperature, pipeline, then the capture itself. Moving an option on the command line may require
// moving its replies, because a replay supplies them in file order.
TEST_F(CliFixture, ReplayAndRecordReproduceTheWorkedFramesAndFirmwareText) {
    Write("Trim/trim.dat", kTwoChipTrim);
    std::string replies = StartupReplies("00 00 04 00 27 03 01 07 12 0C 10");
    replies += "00 00 01 00 26\n00 00 01 00 08\n";              // --binning 3=12
    replies += "00 00 01 00 24\n00 00 01 00 24\n";              // --channels 2: two clicks
    replies += "00 00 01 00 26\n00 00 04 00 11 00 00 C8 41\n";  // --temperature
    replies += "00 00 02 00 F2 03\n";                           // pipeline acknowledged
    replies += "00 00 01 00 26\n00 00 04 00 11 00 00 C8 41\n";
    // The capture is a single report answered by twelve replies, one for each row, with the row
    // index in the sixth byte. That is why the record grows by one line for the capture while the
    // replay grows by twelve.
    for (int row = 0; row < 12; ++row) {
        char line[64];
        // Chip 2, 12x12; pixel 0 raw bytes lb 0x40, hb 0x35.
        std::snprintf(line, sizeof line, "00 00 02 00 12 %02X 40 35\n", row);
        replies += line;
    }
    Write("replay.txt", replies);

    const CliRun run =
        Run("--replay replay.txt --record record.txt capture --binning 3=12 --channels 2 "
            "--pipeline on --temperature");
    EXPECT_EQ(run.status, 0) << run.err;
    const auto recorded = Lines(ReadAll(dir / "record.txt"));
    // The sum follows the run: 38 for start-up, 2 each for binning, channels and temperature, 1
    // for the pipeline, 2 for the chip selection and temperature before the frame, and 1 for the
    // capture. That is 48 lines, with the capture report last at index 47.
    ASSERT_EQ(recorded.size(), 38u + 2 + 2 + 2 + 1 + 2 + 1);
    auto at = [&](size_t i) { return recorded.at(i); };
    EXPECT_EQ(at(37), FullLine("AA 04 05 27 00 00 00 00 30 17 17"));  // firmware query
    EXPECT_EQ(at(38), FullLine("AA 01 03 26 02 00 2C 17 17"));        // chip index 2
    // The byte before the closing 17 17 is a check. Elsewhere it is the low byte of the sum of the
    // bytes after AA: 01+03+26+02+00 gives 2C in the line above. Here 01+02+08+0C gives 17, the
    // value of the closing bytes, and the frame carries 18 instead. A helper that simply adds up
    // the bytes would get this line wrong.
    EXPECT_EQ(at(39), FullLine("AA 01 02 08 0C 18 17 17"));           // binning 0x0C
    EXPECT_EQ(at(40), FullLine("AA 01 02 24 00 27 17 17"));           // Ch1 cleared
    EXPECT_EQ(at(41), FullLine("AA 01 02 24 02 29 17 17"));           // Ch2 ticked
    EXPECT_EQ(at(44), FullLine("AA 02 02 F2 03 F9 17 17"));           // pipeline, 12x12
    EXPECT_EQ(at(47), FullLine("AA 02 0C 12 FF 00 00 00 00 00 00 00 00 00 00 1F 17 17"));
    for (const auto& line : recorded)
        EXPECT_TRUE(std::regex_match(line, std::regex("([0-9A-F]{2} ){63}[0-9A-F]{2}")));

    // The first line comes from --temperature and the rest from the capture. The first pixel
    // follows from its raw bytes lb 0x40 and hb 0x35: (0x35 >> 4) * 256 = 768, plus 64, plus 53,
    // plus 100 makes 985.
    const auto out = Lines(run.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "25.00");
    EXPECT_EQ(out[1], "\r");
    EXPECT_EQ(out[2], "Chip #2\r");
    // With unit trim and no FPN offsets the worked pixel comes out at 985.
    EXPECT_EQ(out[3].substr(0, 4), "985 ");
}

// The capture times of the output text, which a replay takes anew.
std::string WithoutCaptureTimes(const std::string& text) {
    // Removes stamps such as 2026-12-15_090507 and keeps all other text, so that two runs made at
    // different seconds can still be compared exactly.
    return std::regex_replace(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}"), "");
}

// A run's replies, recorded, play the run back: the same reports sent, the same output text,
// and with another trim the same run corrected otherwise.
TEST_F(CliFixture, RecordedRepliesReplayTheRunThroughTheWholeProgram) {
    const std::string trim = kTwoChipTrim;
    std::string otherTrim;
    for (const char* chip : {"CHIP_A", "CHIP_B"})
        otherTrim += std::string("DEF ") + chip + " {\r\nFpn_lg { 40 40 40 40 40 40 40 40 40 " +
                     "40 40 40 }\r\n}\r\n";
    // Covers a run without frames, one with repeated 24-wide captures and one with a series. An
    // interval of 0 ms keeps the series from waiting between its frames.
    for (const std::string run : {"info", "capture --frames 2 --frame-size 24",
                                  "kinetic --count 3 --interval-ms 0 --channels 1,2"}) {
        // Needed in each round, because the round before ends with the other calibration in place
        // and the live run must begin from the first one.
        Write("Trim/trim.dat", trim);
        const CliRun live =
            Run("--simulate=2 --record sent.txt --record-replies replies.txt " + run);
        ASSERT_EQ(live.status, 0) << run << "\n" << live.err;
        const CliRun replayed = Run("--replay replies.txt --record resent.txt " + run);
        EXPECT_EQ(replayed.status, 0) << run << "\n" << replayed.err;
        EXPECT_EQ(WithoutCaptureTimes(replayed.out), WithoutCaptureTimes(live.out)) << run;
        EXPECT_EQ(ReadAll(dir / "resent.txt"), ReadAll(dir / "sent.txt")) << run;

        // A replay file: comments saying when and what, then a reply a line with its time.
        const auto lines = Lines(ReadAll(dir / "replies.txt"));
        ASSERT_GT(lines.size(), 40u);
        EXPECT_EQ(lines[0].rfind("# input reports read from 20", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "# instrument: simulated");
        double last = 0;
        size_t replies = 0;
        // One reply is 64 hex bytes, two blanks, # and a time with six decimals, which the group
        // captures. Times may repeat but not run backwards, hence the GE in the check below.
        const std::regex reply("(?:[0-9A-F]{2} ){63}[0-9A-F]{2}  # ([0-9]+\\.[0-9]{6})");
        for (const std::string& line : lines) {
            std::smatch time;
            if (line[0] == '#')
                continue;
            ASSERT_TRUE(std::regex_match(line, time, reply)) << line;
            EXPECT_GE(std::stod(time[1]), last);
            last = std::stod(time[1]);
            ++replies;
        }
        // Every report sent had its answer.
        EXPECT_GE(replies, Lines(ReadAll(dir / "sent.txt")).size()) << run;
        // An info run prints no pixel values, so another calibration would have nothing to change
        // in its output and the last check of the loop could not hold.
        if (run == "info")
            continue;

        // Changes the offsets but keeps the chip names. The reports sent must stay the same and
        // only the printed numbers differ, which shows that the offsets are applied to the replies
        // inside the program and are not sent to the instrument.
        Write("Trim/trim.dat", otherTrim);
        const CliRun retrimmed = Run("--replay replies.txt --record resent.txt " + run);
        EXPECT_EQ(retrimmed.status, 0) << retrimmed.err;
        EXPECT_EQ(ReadAll(dir / "resent.txt"), ReadAll(dir / "sent.txt")) << run;
        EXPECT_EQ(Lines(retrimmed.out).size(), Lines(live.out).size()) << run;
        EXPECT_NE(WithoutCaptureTimes(retrimmed.out), WithoutCaptureTimes(live.out)) << run;
    }
}

// Both record files are created new; an existing file is written over, a device written
// through, and no link to a file is ever followed.
TEST_F(CliFixture, RecordFilesFollowNoLinkToAFileAndRefuseAnEmptyName) {
    Write("victim.txt", "keep me\n");
    for (const std::string option : {"--record", "--record-replies"}) {
        const std::string name = option.substr(2);
        // Removes the link itself and not the file it points to. In the first round there is
        // nothing to remove, which is no error.
        fs::remove(dir / "link.txt");
        fs::create_symlink(dir / "victim.txt", dir / "link.txt");
        CliRun run = Run("--simulate " + option + " link.txt info");
        EXPECT_EQ(run.status, 3) << option;
        EXPECT_EQ(run.err, "sorvain-cli: can't write link.txt: it is a symbolic link\n");
        EXPECT_EQ(ReadAll(dir / "victim.txt"), "keep me\n");
        EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));

        // A link to a name that does not exist yet is the other case: a plain open for writing
        // would create the target, so the test checks that nothing has appeared there.
        fs::remove(dir / "link.txt");
        fs::create_symlink(dir / "nowhere.txt", dir / "link.txt");
        run = Run("--simulate " + option + " link.txt info");
        EXPECT_EQ(run.status, 3) << option;
        EXPECT_FALSE(fs::exists(dir / "nowhere.txt")) << option;

        fs::remove(dir / "link.txt");
        // The link is allowed here because it leads to a device and not to a file, so status 0 is
        // expected.
        fs::create_symlink("/dev/null", dir / "link.txt");
        EXPECT_EQ(Run("--simulate " + option + " link.txt info").status, 0) << option;

        // The old content is made much longer than the record. If the file were only overwritten
        // from its start and not cut first, some x would be left at the end; the size check then
        // rules out a record that is merely empty.
        Write(name, std::string(100000, 'x'));
        EXPECT_EQ(Run("--simulate " + option + " " + name + " info").status, 0);
        const std::string written = ReadAll(dir / name);
        EXPECT_EQ(written.find('x'), std::string::npos) << option;
        EXPECT_GT(written.size(), 1000u) << option;

        run = Run("--simulate " + option + " '' info");
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_NE(run.err.find(option + " takes a file name"), std::string::npos) << run.err;
    }
    CliRun run = Run("--replay '' info");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--replay takes a file name"), std::string::npos) << run.err;
    // One file by two names: the second name of an existing file.
    Write("both.txt", "");
    // Two hard links are equal names of one file, and neither is a symbolic link. Comparing the
    // names as text would not find the clash, and the two records would be written into each
    // other.
    fs::create_hard_link(dir / "both.txt", dir / "same.txt");
    run = Run("--simulate --record both.txt --record-replies same.txt info");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "sorvain-cli: can't write same.txt: it is the --record file too\n");
}

TEST_F(CliFixture, ReplayedFirmwareTextIsPrintedByInfo) {
    Write("Trim/trim.dat", kTwoChipTrim);
    // The firmware reply spells out the expected text: 03 is the function code, 01 07 the version
    // 1.07, and 12 0C 10 the year 18, month 12 and day 16 in hex, printed as 12-16-2018.
    Write("replay.txt", StartupReplies("00 00 04 00 27 03 01 07 12 0C 10"));
    const CliRun run = Run("--replay replay.txt info");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "KDR70 Device Detected\nDevice Trim Loaded: CHIP_A CHIP_B  \n"
              "FW Version:  1.07, FuncCode:  3, ( Release date: 12-16-2018 )\n");
}

TEST_F(CliFixture, PipelineFor24x24) {
    Write("Trim/trim.dat", kTwoChipTrim);
    Write("Config.json", R"({"FrameSize":1})");
    std::string replies = "# 24x24: no binning at start-up\n";
    for (int i = 0; i < 26; ++i)
        replies += "00 00 01 00 00\n";
    replies += "00 00 04 00 0E 01\n00 00 01 00 26\n00 00 04 00 11\n00 00 04 00 27\n";
    Write("replay.txt", replies);
    const CliRun run = Run("--replay replay.txt --record record.txt capture --pipeline on");
    const auto recorded = Lines(ReadAll(dir / "record.txt"));
    ASSERT_GT(recorded.size(), 30u);
    // The argument after F2 is 13 for 24x24, against 03 for 12x12. The check keeps only the low
    // byte of the sum: 02+02+F2+13 is 0x109, sent as 09.
    EXPECT_EQ(recorded[30], FullLine("AA 02 02 F2 13 09 17 17"));
    // The replies ran out: the link reports the time-out at once instead of waiting, and the
    // run did not complete cleanly.
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("sorvain-cli: failed reads or writes of the instrument: "),
              std::string::npos)
        << run.err;
}

// The size of an 8-bit palette BMP and whether each of its pixels is black.
struct BmpPicture {
    int32_t width = 0;
    int32_t height = 0;
    bool allBlack = false;
};
// Text that is too short or does not begin with BM gives a 0 x 0 picture. A file that is not
// 8-bit, or whose pixel data is cut short, keeps its size but has allBlack false, so neither can
// pass for a black picture.
BmpPicture ReadBmp(const fs::path& path) {
    const std::string bytes = ReadAll(path);
    BmpPicture picture;
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
        return picture;
    auto le32 = [&bytes](size_t at) {
        uint32_t v = 0;
        // BMP numbers are little-endian, so the highest byte is taken first and shifted up: 50 01
        // 00 00 becomes 0x150 = 336.
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    picture.width = static_cast<int32_t>(le32(18));
    // A BMP stored from the top row down has a negative height. The row order does not matter for
    // a check that all pixels are black.
    picture.height = std::abs(static_cast<int32_t>(le32(22)));
    const size_t pixels = le32(10);
    // BMP rows are padded to a multiple of four bytes: a width of 336 stays 336, while 337 would
    // take 340.
    const size_t stride = (static_cast<size_t>(picture.width) + 3) / 4 * 4;
    // The bit depth is a 16-bit field, so the upper half of the four bytes read at 28 belongs to
    // the next field and is cut off by the cast.
    if (static_cast<uint16_t>(le32(28)) != 8 || bytes.size() < pixels + stride * picture.height)
        return picture;
    picture.allBlack = true;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
            // A pixel is an index into the palette, which starts after the 54 header bytes with
            // four bytes an entry. Only the three colour bytes are tested; the fourth is no
            // colour.
            const auto index = static_cast<uint8_t>(bytes[pixels + y * stride + x]);
            for (size_t k = 0; k < 3; ++k)
                picture.allBlack = picture.allBlack && bytes[54 + 4 * index + k] == 0;
        }
    return picture;
}

// A first capture whose chip stops after 3 rows still leaves the picture, drawn from nothing:
// black, at the size of two chips. A run in which no capture began has none and says so.
TEST_F(CliFixture, SaveImageAfterAFailedFirstCaptureAndWithoutACapture) {
    Write("Trim/trim.dat", kTwoChipTrim);
    Write("Config.json", R"({"ChanMask1":1,"ChanMask2":0})");
    std::string replies = StartupReplies("00 00 04 00 27 03 01 07 12 0C 10");
    replies += "00 00 01 00 26\n00 00 04 00 11 00 00 C8 41\n";
    // Three rows are supplied and then the replay ends, so chip 1 times out partway through its
    // frame. The picture is still 336 x 168, the size for two installed chips, although only
    // channel 1 is ticked.
    for (int row = 0; row < 3; ++row)
        replies += "00 00 02 00 02 0" + std::to_string(row) + " 40 35\n";
    Write("replay.txt", replies);
    const CliRun failed = Run("--replay replay.txt capture --save-image p.bmp");
    EXPECT_EQ(failed.status, 3);
    EXPECT_NE(failed.err.find("chip 1 (3 of 12 rows)"), std::string::npos) << failed.err;
    const BmpPicture picture = ReadBmp(dir / "p.bmp");
    EXPECT_EQ(picture.width, 336);
    EXPECT_EQ(picture.height, 168);
    EXPECT_TRUE(picture.allBlack);

    // Clears every channel, so the capture is turned down before a picture exists. A new file name
    // is used because p.bmp is still in the folder from the first run.
    Write("Config.json", R"({"ChanMask1":0,"ChanMask2":0,"ChanMask3":0,"ChanMask4":0})");
    const CliRun none = Run("--simulate capture --save-image n.bmp");
    EXPECT_NE(none.err.find("message: All channels not selected\n"
                            "sorvain-cli: no picture to save: no capture has begun\n"),
              std::string::npos)
        << none.err;
    EXPECT_FALSE(fs::exists(dir / "n.bmp"));
}

TEST_F(CliFixture, TrimShowsWhereTheCalibrationCameFrom) {
    struct Case {
        bool file;
        const char* source;
    };
    // The order of the cases matters: the calibration file, once written, stays for the rest of
    // the test, so the run without it has to come first.
    for (const Case c : {Case{false, "eeprom"}, Case{true, "file"}}) {
        if (c.file)
            Write("Trim/trim.dat", kTwoChipTrim);
        const CliRun run = Run("--simulate trim");
        Json::Value root;
        ASSERT_TRUE(Json::Reader().parse(run.out, root)) << run.out;
        EXPECT_EQ(root["source"].asString(), c.source);
        // The list has four entries in both cases, even when the file describes only two chips;
        // chipsParsed is what tells how many were read.
        ASSERT_EQ(root["chips"].size(), 4u);
        if (!c.file) {
            EXPECT_TRUE(root["eepromTrim"].asBool());
            std::string status = "Device Trim Loaded:";
            for (const auto& chip : root["chips"]) {
                EXPECT_EQ(chip["Version"].asInt(), 2);
                status += " " + chip["ChipName"].asString();
            }
            EXPECT_EQ(root["status"].asString(), status);
        } else {
            EXPECT_EQ(root["chipsParsed"].asInt(), 2);
            EXPECT_EQ(root["status"].asString(), "Device Trim Loaded: CHIP_A CHIP_B  ");
        }
    }
}

TEST_F(CliFixture, SimulatedCaptureGivesPlausibleCorrectedFrames) {
    const CliRun run = Run("--simulate capture --frames 2");
    EXPECT_EQ(run.status, 0);
    const auto lines = Lines(run.out);
    // One frame prints 14 lines: an empty one, the chip heading and 12 rows. Two frames make 28,
    // of which 24 rows hold 12 values each, the 288 counted at the end.
    ASSERT_EQ(lines.size(), 2u * 14) << run.out;
    int values = 0;
    for (const auto& line : lines) {
        if (line.rfind("Chip", 0) == 0 || line == "\r")
            continue;
        std::istringstream in(line);
        for (int col = 0; col < 12; ++col) {
            int v = 0;
            ASSERT_TRUE(in >> v) << line;
            EXPECT_GE(v, 90);
            EXPECT_LE(v, 4000);
            ++values;
        }
    }
    EXPECT_EQ(values, 2 * 144);
}

TEST_F(CliFixture, KineticSeriesWritesItsFileAndAverages) {
    const CliRun run = Run("--simulate kinetic --count 3 --interval-ms 0 --log");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Chip #1 Frame set #3\r\n"), std::string::npos);
    EXPECT_NE(run.out.find("\r\nChip 4 Kinetic Average:\r\n"), std::string::npos);
    ASSERT_TRUE(fs::exists(dir / "KineticData"));
    // Takes the first entry the folder gives, which is the right one as long as the run writes a
    // single series file into this new folder.
    const auto series = *fs::directory_iterator(dir / "KineticData");
    const std::string file = ReadAll(series.path());
    // The box gets the same text, with one more line end after each chip's average block.
    std::string box = file;
    // Each of the four average blocks is followed by an extra line end in the box. Three of them
    // are inserted just before the blocks of chips 2, 3 and 4, and the one after chip 4 is
    // appended in the comparison below.
    for (int chip = 2; chip <= 4; ++chip) {
        const size_t at = box.find("\r\nChip " + std::to_string(chip) + " Kinetic Average:");
        ASSERT_NE(at, std::string::npos);
        box.insert(at, "\r\n");
    }
    EXPECT_EQ(box + "\r\n", run.out);
    ASSERT_TRUE(fs::exists(dir / "LogData"));
    const std::string log = ReadAll((*fs::directory_iterator(dir / "LogData")).path());
    // The log has the rows of the series but not its averages, so it must equal the series file up
    // to the first average block.
    EXPECT_EQ(log, file.substr(0, file.find("\r\nChip 1 Kinetic Average:")));
}

TEST_F(CliFixture, AutoExposurePrintsALinePerTickedChipAtItsPlaceAndTheCaptureUsesItsTimes) {
    const CliRun run =
        Run("--simulate capture --channels 1,3 --auto-exposure=0.5 --display ShowCaptureSetting=1");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 3u);
    // The pattern allows 0.01 either side of the requested 0.5 of full scale and at most six
    // trials. Only the ticked chips 1 and 3 may appear, in that order and ahead of the frame text.
    const std::regex line(
        R"(Auto exposure: chip ([13]) 1\.0 ms -> ([0-9.]+) ms, peak 0\.(49|50|51) of full scale, [1-6] trials?\r)");
    std::smatch m;
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(std::regex_match(lines[k], m, line)) << lines[k];
        EXPECT_EQ(m[1], k == 0 ? "1" : "3");
        EXPECT_GT(std::stod(m[2]), 1.0);
    }
    EXPECT_EQ(lines[2].find("Auto exposure"), std::string::npos);
}

TEST_F(CliFixture, SettingsActionsAndSaveConfig) {
    Write("Config.json", R"({"NumChipsInstalled":1})");
    const CliRun run =
        Run("--simulate=2 capture --frame-size 24 --gain high --int-time 1=2.5 --contrast 35 "
            "--display AddComma=1 --save-image shot.png --save-config");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Gain: High"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
    // --save-config writes back to the file named by --config, so the settings are read from the
    // same Config.json the run started from. High gain is stored as GainMode 0.
    Json::Value config;
    ASSERT_TRUE(Json::Reader().parse(ReadAll(dir / "Config.json"), config));
    EXPECT_EQ(config["FrameSize"].asInt(), 1);
    EXPECT_EQ(config["GainMode"].asInt(), 0);
    EXPECT_EQ(config["IntTimeCh1"].asDouble(), 2.5);
    EXPECT_EQ(config["ContrastSliderPos"].asInt(), 35);
    EXPECT_EQ(config["AddComma"].asInt(), 1);
}

TEST_F(CliFixture, ReplayFileThatIsNoRegularFileOrHasALongLineIsRefusedByName) {
    fs::create_directory(dir / "folder");
    // Opening a fifo for reading waits until a writer comes, and /dev/zero never ends. If the
    // program read these before checking the kind of file, Run would not return and the test would
    // hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    Write("long.txt", "AA\n" + std::string(5000, '0') + "\n");
    const struct {
        std::string file;
        std::string why;
    } cases[] = {{"folder", "it is not a regular file"},
                 {"fifo", "it is not a regular file"},
                 {"/dev/zero", "it is not a regular file"},
                 {"long.txt", "line 2 is longer than 4096 bytes"}};
    for (const auto& c : cases) {
        const CliRun run = Run("--replay " + c.file + " info");
        EXPECT_EQ(run.status, 2) << c.file;
        EXPECT_EQ(run.err, "sorvain-cli: Can't read \"" + c.file + "\": " + c.why + ".\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliFixture, StartupFilesThatAreNoRegularFilesAreNamedInMessages) {
    ASSERT_EQ(::mkfifo((dir / "Config.json").c_str(), 0600), 0);
    fs::create_directories(dir / "Trim");
    fs::create_symlink("/dev/zero", dir / "Trim" / "trim.dat");
    // Unlike a replay file, which is refused with status 2, an unusable start-up file only gives a
    // message, and the program goes on without it. The configuration is named as it was given, the
    // calibration file by its full path.
    const CliRun run = Run("--simulate info");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "message: Can't read \"Config.json\": it is not a regular file.\n"
              "message: Can't read \"" +
                  (dir / "Trim" / "trim.dat").string() + "\": it is not a regular file.\n");
    EXPECT_EQ(Lines(run.out).size(), 3u);
}

TEST_F(CliFixture, WrongUsageExitsTwo) {
    EXPECT_EQ(Run("--simulate=9 info").status, 2);
    EXPECT_EQ(Run("--simulate info --bogus").status, 2);
    EXPECT_EQ(Run("--replay missing.txt info").status, 2);
    // Two chips: the box of channel 3 is disabled.
    Write("Trim/trim.dat", kTwoChipTrim);
    EXPECT_EQ(Run("--simulate capture --channels 1,3").status, 2);
    // A disabled box that is ticked already cannot be cleared either; that is no error.
    Write("Config.json", R"({"ChanMask3":1})");
    EXPECT_EQ(Run("--simulate info --channels 1").status, 0);
    EXPECT_EQ(Run("--simulate capture --int-time 1=0.5").status, 2);
}

// Usage is checked before the record file is created, so the absence of sent.txt shows that the
// run stopped before anything was sent. The third case is the edge of the range: with 12 columns
// the last valid index is 11.
TEST_F(CliFixture, ARegionsFileThatCannotBeUsedIsWrongUsageBeforeTheInstrumentIsTouched) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"not JSON at all",
         "it is not JSON: line 1, column 1: syntax error: value, object or array expected"},
        {R"({"version":1,"frame_size":12,"regions":[{"name":"a","chip":"1","pixels":[[0,0]]}]})",
         "region 1 \"a\": chip must be a whole number from 1 to 4"},
        {R"({"version":1,"frame_size":12,"regions":[{"name":"a","chip":1,"pixels":[[0,12]]}]})",
         "region 1 \"a\": a pixel's column must be a whole number from 0 to 11"},
    };
    for (const auto& c : cases) {
        Write("r.json", c.text);
        const CliRun run =
            Run("--simulate --record sent.txt capture --regions r.json "
                "--regions-csv out.csv");
        EXPECT_EQ(run.status, 2) << c.text;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "sorvain-cli: The regions file \"r.json\" is refused: " +
                               std::string(c.reason) + ".\n")
            << c.text;
        EXPECT_FALSE(fs::exists(dir / "sent.txt") || fs::exists(dir / "out.csv"));
    }
    // Ten MiB of blanks is not valid JSON either, so the message about the size shows that the
    // limit is applied before the text is parsed.
    Write("r.json", std::string(10 * 1024 * 1024, ' '));
    CliRun run = Run("--simulate capture --regions r.json");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "sorvain-cli: Can't read \"r.json\": it is larger than 1 MiB.\n");
    run = Run("--simulate capture --regions-csv out.csv");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--regions-csv needs the regions to measure: --regions FILE"),
              std::string::npos);
}

TEST_F(CliFixture, ARunThatDidNotDoWhatWasAskedExitsThreeAndSaysWhy) {
    Write("KineticData", "");  // a plain file where the folder would go
    Write("LogData", "");
    const struct {
        std::string args;
        int status;
        std::string reason;  // a line that stderr holds
    } cases[] = {
        {"--simulate kinetic --count 2 --interval-ms 0", 3,
         "sorvain-cli: output files not written whole: 1\n"},
        {"--simulate capture --log", 3, "sorvain-cli: output files not written whole: 1\n"},
        {"--simulate --record /dev/full info", 3,
         "sorvain-cli: can't write /dev/full: No space left on device\n"},
        {"--simulate --record no/such/record.txt info", 3,
         "sorvain-cli: can't write no/such/record.txt: No such file or directory\n"},
        {"--simulate --sim-fault drop=5 info", 3,
         "sorvain-cli: failed reads or writes of the instrument: "},
        {"--simulate capture --channels ''", 3,
         "sorvain-cli: no frame taken: no channel of an installed chip is ticked\n"},
        {"--simulate kinetic --count 2 --interval-ms 0 --channels ''", 3,
         "sorvain-cli: no frame taken: no channel of an installed chip is ticked\n"},
        {"--config '' --simulate info", 2, "--config takes a file name"},
        {"--simulate capture --save-image ''", 2, "--save-image takes a file name"},
        {"--simulate capture --save-image a.bmp --save-image b.bmp", 2,
         "--save-image is given more than once"},
    };
    // The reason is looked for anywhere in standard error, since other messages may surround it
    // and some of the reasons stop just before a count.
    for (const auto& c : cases) {
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.args << "\n" << run.err;
    }
    EXPECT_FALSE(fs::exists(dir / "a.bmp"));

    // A record cut short by a full disk at any point: the file size limit stands in for it.
    const std::string command = "cd '" + dir.string() + "' && trap '' XFSZ && ulimit -f 4 && '" +
                                SORVAIN_CLI
                                "' --simulate --record record.txt info >out.txt "
                                "2>err.txt </dev/null";
    // Run cannot set this up, as the limit and the ignored signal must be in place in the shell
    // that starts the program. Ignoring XFSZ turns the limit into a failed write instead of a
    // kill. A recorded line takes 64 * 3 = 192 bytes, so the 38 lines of a 12x12 start-up need
    // 7296 bytes and pass a limit of 4 blocks, whether the shell counts 512 or 1024 bytes to a
    // block.
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
    const std::string err = ReadAll(dir / "err.txt");
    EXPECT_NE(err.find("sorvain-cli: can't write record.txt: File too large\n"), std::string::npos)
        << err;
    EXPECT_LT(fs::file_size(dir / "record.txt"), 5000u);
}

TEST_F(CliFixture, SimulatedListShowsOneInstrumentWithoutStartingUp) {
    const CliRun run = Run("--simulate --sim-seed 3 list");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "sim:kdr70\tSIM3\tSorvain\tSimulated instrument\tcan open\n");
    EXPECT_EQ(run.err, "") << "no start-up, so no Config.json is looked for";
}

TEST_F(CliFixture, SimulatedFaultsFromTheCommandLine) {
    struct Case {
        const char* args;
        int status;       // 3 where the command did not run cleanly
        std::string err;  // what stderr holds after the configuration message
    };
    const std::string parity = "message: Packet parity error!\n";
    const std::string incomplete =
        "message: Incomplete frames, left out of every average: chip 2 (11 of 12 rows)\n";
    // A folder below a plain file cannot be made.
    Write("plain", "");
    // The expected text is complete, so an extra or repeated line fails the case. In the drop=97
    // case three frames of chip 2 lack one row each and the run still goes on, whereas error=2
    // ends the capture at that chip.
    const Case cases[] = {
        {"--sim-fault error=2 capture --channels 1,2", 3,
         "message: Error code 0xF1.  Sensor communication time out.\n"
         "message: Incomplete frames, left out of every average: chip 2 (0 of 12 rows)\n"
         "message: Instrument lost (timed out) at chip 2\n"
         "sorvain-cli: failed reads or writes of the instrument: 1\n"
         "sorvain-cli: error replies of the instrument: 1\n"
         "sorvain-cli: incomplete frames: 1\n"},
        // A check byte that does not match is said; the blocks still arrived and are used.
        {"--sim-fault bad-check=1 info", 0, parity + parity + parity + parity},
        // A removal during start-up is a start-up that failed.
        {"--sim-fault unplug-after=1 --sim-fault error=1 info", 3,
         "sorvain-cli: failed reads or writes of the instrument: 126\n"},
        {"--sim-fault drop=97 capture --frames 5 --channels 1,2,3,4 --log", 3,
         incomplete + incomplete + incomplete + "sorvain-cli: incomplete frames: 3\n"},
        {"capture --save-image plain/shots/x.png", 3,
         "message: Could not write the image file \"plain/shots/x.png\": Not a directory.\n"
         "sorvain-cli: output files not written whole: 1\n"},
    };
    // No configuration file is ever written in this test, so each run begins with the message
    // about it, which is put in front here and not repeated in the table.
    for (const Case& c : cases) {
        const CliRun run = Run(std::string("--simulate ") + c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.err, "message: Can't find the configuration json file\n" + c.err) << c.args;
    }
    // Unplugged after the first reply of start-up: the rest of it finds no instrument.
    EXPECT_EQ(Lines(Run("--simulate --sim-fault unplug-after=1 info").out)[0], "ReadFile timeout");
    // Every reply dropped: no chip's calibration arrives.
    EXPECT_EQ(Lines(Run("--simulate --sim-fault drop=1 info").out)[1],
              "Device Trim Data Not Loaded");
}

}  // namespace
}  // namespace sorvain
