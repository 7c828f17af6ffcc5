/*
 * Checks how recorded replies are turned from hex text into packets and played back as a device.
 * The same text goes through three routes that must agree: parsed whole from a string, read whole
 * from a file, and streamed one reply at a time. Errors name the line, and for files the path as
 * well. At the end of the chain a scripted transport serves the packets as input reports and times
 * out once they are used up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "protocol/ReplyScript.h"
#include "protocol/ScriptedTransport.h"
#include "support/TempFolder.h"

namespace sorvain {
namespace {

TEST(ReplyScript, ReadsPairsWithOrWithoutBlanksCommentsAndPadding) {
    // The header and the blank line yield no reply, so three remain. Letter case, blanks and a
    // carriage return make no difference, and 128 digits are exactly the 64 pairs a packet holds.
    const auto script = ParseReplyScript("# header\n\nAA0102 # trailing comment\n  aa 01 02\r\n" +
                                         std::string(128, 'f') + "\n");
    ASSERT_TRUE(script.error.empty()) << script.error;
    ASSERT_EQ(script.replies.size(), 3u);
    EXPECT_EQ(script.replies[0], script.replies[1]);
    EXPECT_EQ(script.replies[0][2], 0x02);
    // Bytes the line does not give are zero.
    EXPECT_EQ(script.replies[0][3], 0x00);
    EXPECT_EQ(script.replies[2][63], 0xFF);
}

TEST(ReplyScript, RejectsBadLinesNamingTheLine) {
    EXPECT_EQ(ParseReplyScript("AA\nAG\n").error, "line 2: not a hex digit: 'G'");
    // An odd digit leaves half a pair, and 130 digits make 65 pairs, one more than fits.
    EXPECT_FALSE(ParseReplyScript("AAA\n").error.empty());
    EXPECT_FALSE(ParseReplyScript(std::string(130, '0')).error.empty());
}

// A recorded line (64 pairs, single blanks, perhaps its time after) is read a pair at a time;
// anything else that is not quite one must still give what the digits say, or its error.
TEST(ReplyScript, RecordedLinesAndNearMissesGiveTheSameRepliesAndErrors) {
    std::array<uint8_t, 64> bytes{};
    // 37 is odd, so the 64 values are all different modulo 256 and a byte read from the wrong
    // column shows up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 5);
    const std::string recorded = FormatReportLine(bytes);
    Packet expected{};
    std::copy(bytes.begin(), bytes.end(), expected.begin());
    std::string lowerCase = recorded;
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(), ::tolower);
    std::string tabbed = recorded;
    // Pair k takes columns 3k and 3k + 1 and its blank 3k + 2, so this replaces the blank after
    // pair 20, at column 62.
    tabbed[3 * 20 + 2] = '\t';
    std::string apart = recorded;  // digits of one pair apart, the pair's blank moved
    // Pair 10 is at columns 30 and 31. The insert puts a blank between its digits, and the erase
    // drops the old blank, now at column 33. The line keeps its length and all later pairs their
    // columns, so only a look at pair 10 itself tells it from a recorded line.
    apart.insert(3 * 10 + 1, " ");
    apart.erase(3 * 10 + 3, 1);
    for (const std::string& line : {recorded, recorded + "  # 0.000596", lowerCase, tabbed, apart,
                                    " " + recorded, recorded + "\r"}) {
        const ReplyScript script = ParseReplyScript(line + "\n");
        ASSERT_EQ(script.error, "") << line;
        ASSERT_EQ(script.replies, std::vector<Packet>{expected}) << line;
    }
    const struct {
        std::string line;
        std::string error;
    } bad[] = {
        {recorded + " 0", "line 1: a reply is at most 64 whole hex pairs"},
        {recorded + "0", "line 1: a reply is at most 64 whole hex pairs"},
        {recorded.substr(0, 3 * 40) + "G" + recorded.substr(3 * 40 + 1),
         "line 1: not a hex digit: 'G'"},
        {recorded.substr(0, 3 * 40 + 2) + ":" + recorded.substr(3 * 40 + 3),
         "line 1: not a hex digit: ':'"},
    };
    for (const auto& c : bad)
        EXPECT_EQ(ParseReplyScript(c.line + "\n").error, c.error) << c.line;
}

TEST(ReplyScript, FileIsReadLineByLineAndItsErrorsNameIt) {
    test::TempFolder folder;
    const std::filesystem::path path = folder.path() / "replay.txt";
    const std::string good = "# header\nAA0102\n\n" + std::string(128, 'f') + "\n";
    test::WriteText(path, good);
    const ReplyScript script = ReadReplyScriptFile(path);
    EXPECT_EQ(script.error, "");
    EXPECT_EQ(script.replies, ParseReplyScript(good).replies);

    // The parser's own message is kept, with the path put before it.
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
    // The length is passed because the text holds a NUL, at which a plain C string would end.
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
    // The index is spread over two bytes, low byte first, so that the 3000 replies all differ.
    // Notes with CRLF ends and empty lines are mixed in at periods of 7 and 11 to vary where lines
    // fall in a chunk.
    for (int i = 0; i < 3000; ++i)
        text += FormatReportLine(std::array<uint8_t, 3>{0xAA, static_cast<uint8_t>(i),
                                                        static_cast<uint8_t>(i >> 8)}) +
                (i % 7 == 0 ? "  # note\r\n" : "\n") + (i % 11 == 0 ? "\n" : "");
    text += "0102";
    test::WriteText(path, text);
    ReplyFile file(path);
    // Check reads through the file for errors, yet Next must still begin with the first reply.
    EXPECT_EQ(file.Check(), "");
    std::vector<Packet> streamed;
    while (const auto reply = file.Next())
        streamed.push_back(*reply);
    EXPECT_EQ(streamed, ParseReplyScript(text).replies);
    // The 3000 lines of the loop and the unterminated "0102".
    EXPECT_EQ(streamed.size(), 3001u);
    // Asking again after the end gives nothing once more.
    EXPECT_FALSE(file.Next());

    // Shared ownership keeps the file alive for as long as the transport's source may call it.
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

// A file with more replies than are kept while it is checked: the rest are read again as they
// are used, after the lines already kept, and a bad line beyond them still refuses the file.
TEST(ReplyFile, ALongFileGivesEveryReplyOnceInOrder) {
    test::TempFolder folder;
    const std::filesystem::path path = folder.path() / "replay.txt";
    std::string text = "# recorded\n";
    // Counted from the constant, so the file stays longer than what is held if that number
    // changes.
    const size_t count = ReplyFile::kHeldReplies + 1000;
    // The three bytes hold the index, low byte first: 300 = 0x12C becomes 2C 01 00, and the loop
    // below puts it together again. A lost, repeated or swapped reply breaks the count at that
    // point.
    for (size_t i = 0; i < count; ++i)
        text += FormatReportLine(std::array<uint8_t, 3>{static_cast<uint8_t>(i),
                                                        static_cast<uint8_t>(i >> 8),
                                                        static_cast<uint8_t>(i >> 16)}) +
                (i % 5 == 0 ? "\n# note\n\n" : "\n");
    test::WriteText(path, text);
    ReplyFile file(path);
    ASSERT_EQ(file.Check(), "");
    size_t taken = 0;
    while (const auto reply = file.Next()) {
        ASSERT_EQ((*reply)[0] | (*reply)[1] << 8 | (*reply)[2] << 16, static_cast<int>(taken));
        ++taken;
    }
    EXPECT_EQ(taken, count);

    test::WriteText(path, text + "XY\n");
    ReplyFile bad(path);
    // The text ends with a line end, so its line ends equal its lines and the bad line is the next
    // one. Replies could not be counted instead, since notes and empty lines take up numbers too.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(bad.Check(),
              path.string() + ": line " + std::to_string(lines + 1) + ": not a hex digit: 'X'");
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
    // Byte 0 is zero and the reply follows from byte 1.
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], 0x11);
    // Running out looks like a silent device, not like a failed read.
    EXPECT_EQ(t.Read(report, 1000), ReadOutcome::TimedOut);
}

}  // namespace
}  // namespace sorvain
