#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "protocol/ReplyScript.h"
#include "protocol/ScriptedTransport.h"
#include "support/TempFolder.h"

namespace sorvain {
namespace {

TEST(ReplyScript, ReadsPairsWithOrWithoutBlanksCommentsAndPadding) {
    const auto script = ParseReplyScript("# header\n\nAA0102 # trailing comment\n  aa 01 02\r\n" +
                                         std::string(128, 'f') + "\n");
    ASSERT_TRUE(script.error.empty()) << script.error;
    ASSERT_EQ(script.replies.size(), 3u);
    EXPECT_EQ(script.replies[0], script.replies[1]);
    EXPECT_EQ(script.replies[0][2], 0x02);
    EXPECT_EQ(script.replies[0][3], 0x00);
    EXPECT_EQ(script.replies[2][63], 0xFF);
}

TEST(ReplyScript, RejectsBadLinesNamingTheLine) {
    EXPECT_EQ(ParseReplyScript("AA\nAG\n").error, "line 2: not a hex digit: 'G'");
    EXPECT_FALSE(ParseReplyScript("AAA\n").error.empty());
    EXPECT_FALSE(ParseReplyScript(std::string(130, '0')).error.empty());
}

TEST(ReplyScript, FileIsReadLineByLineAndItsErrorsNameIt) {
    test::TempFolder folder;
    const std::filesystem::path path = folder.path() / "replay.txt";
    const std::string good = "# header\nAA0102\n\n" + std::string(128, 'f') + "\n";
    test::WriteText(path, good);
    const ReplyScript script = ReadReplyScriptFile(path);
    EXPECT_EQ(script.error, "");
    EXPECT_EQ(script.replies, ParseReplyScript(good).replies);

    test::WriteText(path, "AA\nAG\n");
    EXPECT_EQ(ReadReplyScriptFile(path).error, path.string() + ": line 2: not a hex digit: 'G'");
    // A comment counts too: no line of a replay file may exceed 4 KiB.
    test::WriteText(path, "AA\n#" + std::string(4096, '-') + "\nBB\n");
    EXPECT_EQ(ReadReplyScriptFile(path).error,
              "Can't read \"" + path.string() + "\": line 2 is longer than 4096 bytes.");
    EXPECT_EQ(ReadReplyScriptFile(folder.path()).error,
              "Can't read \"" + folder.path().string() + "\": it is not a regular file.");
}

TEST(ReplyScript, ABadByteIsQuotedAsPrintableText) {
    EXPECT_EQ(ParseReplyScript(std::string("AA\n\0\n", 5)).error,
              "line 2: not a hex digit: '\\x00'");
    EXPECT_EQ(ParseReplyScript("AA \xff\n").error, "line 1: not a hex digit: '\\xFF'");
    EXPECT_EQ(ParseReplyScript("\x1b[2J\n").error, "line 1: not a hex digit: '\\x1B'");
}

// Replies are taken from the file as reads need them: the same replies as the whole text gives,
// across the reader's chunk boundaries and with a last line without its line end.
TEST(ReplyFile, StreamsTheRepliesOfTheWholeText) {
    test::TempFolder folder;
    const std::filesystem::path path = folder.path() / "replay.txt";
    std::string text = "# recorded\n";
    for (int i = 0; i < 3000; ++i)
        text += FormatReportLine(std::array<uint8_t, 3>{0xAA, static_cast<uint8_t>(i),
                                                        static_cast<uint8_t>(i >> 8)}) +
                (i % 7 == 0 ? "  # note\r\n" : "\n") + (i % 11 == 0 ? "\n" : "");
    text += "0102";
    test::WriteText(path, text);
    ReplyFile file(path);
    EXPECT_EQ(file.Check(), "");
    std::vector<Packet> streamed;
    while (const auto reply = file.Next())
        streamed.push_back(*reply);
    EXPECT_EQ(streamed, ParseReplyScript(text).replies);
    EXPECT_EQ(streamed.size(), 3001u);
    EXPECT_FALSE(file.Next());

    auto replies = std::make_shared<ReplyFile>(path);
    ScriptedTransport t{ScriptedTransport::ReplySource([replies] { return replies->Next(); })};
    ASSERT_TRUE(t.Open(t.Enumerate().at(0).path));
    std::array<uint8_t, kReportSize> report{};
    for (const Packet& expected : streamed) {
        ASSERT_EQ(t.Read(report, 0), ReadOutcome::Completed);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), report.begin() + 1));
    }
    EXPECT_EQ(t.Read(report, 0), ReadOutcome::TimedOut);
}

TEST(ReplyScript, RecordLineIsUpperCaseSpaced) {
    const uint8_t bytes[] = {0xAA, 0x04, 0x0f};
    EXPECT_EQ(FormatReportLine(bytes), "AA 04 0F");
}

TEST(ScriptedTransport, IsOneMatchingInterfaceAndTimesOutWhenRepliesRunOut) {
    Packet reply{};
    reply[0] = 0x11;
    ScriptedTransport t({reply});
    const auto found = t.Enumerate();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].vendorId, kVendorId);
    EXPECT_EQ(found[0].productId, kProductId);
    ASSERT_TRUE(t.Open(found[0].path));
    std::array<uint8_t, kReportSize> report{};
    EXPECT_EQ(t.Read(report, 1000), ReadOutcome::Completed);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], 0x11);
    EXPECT_EQ(t.Read(report, 1000), ReadOutcome::TimedOut);
}

}  // namespace
}  // namespace sorvain
