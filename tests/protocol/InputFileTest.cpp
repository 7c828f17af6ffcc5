/*
 * Checks the two ways of reading a text file: whole, up to a size limit, and line by line, up to a
 * limit per line. Both refuse anything that is not a regular file, and both tell a failure as a
 * sentence with the path and the reason. The whole read also gives a status that keeps a missing
 * file apart from a refused one, while the line reader hands each line to a callback and returns
 * an empty string when all went well.
 */
#include "protocol/InputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace sorvain {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteText;

// Has to match the reader's message to the letter, as the tests compare whole strings.
std::string CantRead(const fs::path& path, const std::string& why) {
    return "Can't read \"" + path.string() + "\": " + why + ".";
}

TEST(InputFile, ReadsOnlyRegularFilesWithinTheLimitAndNeverBlocks) {
    TempFolder folder;
    const fs::path& dir = folder.path();
    WriteText(dir / "small.txt", "abc\n");
    WriteText(dir / "limit.txt", std::string(64, 'x'));
    WriteText(dir / "over.txt", std::string(65, 'x'));
    fs::create_symlink(dir / "small.txt", dir / "link.txt");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open waits
    // The limit itself is allowed: 64 bytes are read and 65 refused. A link is judged by the file
    // it points to. /dev/zero never ends, so a reader that did not look at the file type first
    // could only stop at the limit and would give the wrong reason.
    const struct {
        fs::path path;
        InputFileStatus status;
        std::string text;
        std::string why;
    } cases[] = {
        {dir / "small.txt", InputFileStatus::Read, "abc\n", ""},
        {dir / "limit.txt", InputFileStatus::Read, std::string(64, 'x'), ""},
        {dir / "link.txt", InputFileStatus::Read, "abc\n", ""},
        {dir / "over.txt", InputFileStatus::Refused, "", "it is larger than 64 bytes"},
        {dir, InputFileStatus::Refused, "", "it is not a regular file"},
        {dir / "fifo", InputFileStatus::Refused, "", "it is not a regular file"},
        {"/dev/zero", InputFileStatus::Refused, "", "it is not a regular file"},
        {dir / "absent", InputFileStatus::Missing, "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const InputFileText file = ReadInputFile(c.path, 64);
        EXPECT_EQ(file.status, c.status);
        // A refused or missing file must give no text at all, not the part that fits.
        EXPECT_EQ(file.text, c.text);
        EXPECT_EQ(file.error, c.why.empty() ? "" : CantRead(c.path, c.why));
    }
    // The same 65 bytes pass under a larger limit, and the message names the limit of the call,
    // not a fixed one.
    EXPECT_EQ(ReadInputFile(dir / "over.txt", 1024 * 1024).status, InputFileStatus::Read);
    EXPECT_EQ(ReadInputFile(dir / "over.txt", 32).error,
              CantRead(dir / "over.txt", "it is larger than 32 bytes"));
    EXPECT_EQ(ReadInputFile("/dev/null", 2 * 1024 * 1024).error,
              CantRead("/dev/null", "it is not a regular file"));
}

// The callback always asks for more, so the reader ends only at the end of the file or at an
// error. Lines handed over before an error are kept in the result.
std::vector<std::string> Lines(const fs::path& path, size_t limit, std::string& error) {
    std::vector<std::string> lines;
    error = ReadInputLines(path, limit, [&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

TEST(InputFile, LinesKeepTheirBytesAcrossReadsAndALongLineIsRefusedByNumber) {
    TempFolder folder;
    const fs::path path = folder.path() / "lines.txt";
    std::string error;

    // Only "\n" ends a line: the "\r" stays, the empty line counts, and the last line needs no
    // newline.
    WriteText(path, "a\r\n\nb");
    EXPECT_EQ(Lines(path, 4, error), (std::vector<std::string>{"a\r", "", "b"}));
    EXPECT_EQ(error, "");

    // Lines of exactly the limit, more of them than one read of the file takes.
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        // 4095 letters and a "!" make exactly 4096 bytes. The letter changes from line to line and
        // the "!" marks the end, so a byte lost or a line joined wrongly between two reads would
        // show.
        expected.push_back(std::string(4095, static_cast<char>('a' + i % 26)) + "!");
        text += expected.back() + "\n";
    }
    WriteText(path, text);
    EXPECT_EQ(Lines(path, 4096, error), expected);
    EXPECT_EQ(error, "");

    WriteText(path, text + std::string(4097, 'z') + "\nafter\n");
    EXPECT_EQ(Lines(path, 4096, error).size(), 40u);
    EXPECT_EQ(error, CantRead(path, "line 41 is longer than 4096 bytes"));

    EXPECT_TRUE(Lines(folder.path(), 4096, error).empty());
    EXPECT_EQ(error, CantRead(folder.path(), "it is not a regular file"));
    EXPECT_TRUE(Lines("/dev/zero", 4096, error).empty());
    EXPECT_EQ(error, CantRead("/dev/zero", "it is not a regular file"));
}

TEST(InputFile, LinesStopWhenTheReaderSaysSo) {
    TempFolder folder;
    const fs::path path = folder.path() / "lines.txt";
    WriteText(path, "one\ntwo\nthree\n");
    std::vector<std::string> seen;
    const std::string error = ReadInputLines(path, 16, [&seen](std::string_view line) {
        seen.emplace_back(line);
        // False at "two" ends the reading: that line has been seen already, "three" is not handed
        // over, and stopping early is no error.
        return line != "two";
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace sorvain
