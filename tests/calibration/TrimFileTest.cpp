/*
 * Takes trim text through its whole path: TokenizeTrimText cuts it into a bounded token list,
 * ParseTrimFile walks that list and fills the chips, and TrimFileStatusText reports the names. The
 * grammar tests pass text through LoadTrimText; the disk tests call ReadTrimFile and then
 * ParseTrimFile. Tokens, chips and counters all live in the store, so each case starts with a new
 * one. A parse that stops early keeps what it has already filled, which is why many tests check
 * partial results.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "TrimTestSupport.h"
#include "calibration/TrimStatus.h"
#include "calibration/TrimStore.h"

namespace sorvain {
namespace {

using test::LoadTrimText;
using test::SameTrim;

// Only the first m_tokenCount entries belong to the current text, so the rest of m_tokens is left
// out.
std::vector<std::string> Tokens(const CTrimStore& store) {
    return {store.m_tokens.begin(), store.m_tokens.begin() + store.m_tokenCount};
}

TEST(TrimTokenizer, SplitsAtSeparatorsAndNeedsOneAfterEachToken) {
    using namespace std::string_literals;
    using V = std::vector<std::string>;
    const struct {
        // A std::string rather than a char pointer, so that the text with the embedded zero byte
        // reaches the tokenizer at full length.
        std::string text;
        V tokens;
    } cases[] = {
        {"a b,c\t\td\r\ne ", {"a", "b", "c", "d", "e"}},
        {"  ,\r\n a\n", {"a"}},
        {"a b c", {"a", "b"}},                       // c has no separator after it
        {"Kb {1,2 ,3}\n", {"Kb", "{1", "2", "3}"}},  // braces against a value stay in it
        {"a b\0c d "s, {"a"}},                       // the text ends at a zero byte
        {"", {}},
        {" \t,", {}},
    };
    for (const auto& c : cases) {
        CTrimStore store;
        store.TokenizeTrimText(c.text);
        EXPECT_EQ(Tokens(store), c.tokens) << c.text;
    }
}

TEST(TrimTokenizer, KeepsAtMost640Tokens) {
    std::string text;
    // 60 tokens more than fit. The surplus is dropped without an error, and the tokens kept are
    // the first ones, t0 to t639.
    for (int i = 0; i < 700; ++i) {
        text += "t" + std::to_string(i) + " ";
    }
    CTrimStore store;
    store.TokenizeTrimText(text);
    ASSERT_EQ(store.m_tokenCount, 640);
    EXPECT_EQ(store.m_tokens[639], "t639");
}

TEST(TrimTokenizer, NextTokenIsEmptyPastTheEnd) {
    CTrimStore store;
    store.TokenizeTrimText("a b ");
    // The return value is the 1-based number of the token asked for. A caller sees the end when it
    // exceeds m_tokenCount, here 3 against 2.
    EXPECT_EQ(store.NextToken(), 1);
    EXPECT_EQ(store.m_token, "a");
    EXPECT_EQ(store.NextToken(), 2);
    EXPECT_EQ(store.NextToken(), 3);  // greater than the count: nothing read
    // The old token is cleared, so a parser running past the end cannot take "b" for a new value.
    EXPECT_EQ(store.m_token, "");
}

// Two sections, the first with six coefficients per row.
constexpr const char* kTwoChips =
    "DEF A1001 {\r\n"
    "  Version { 0x2 }\r\n"
    "  Kb {\r\n"
    "    1.5 -2 3e-2 4 5 6\r\n"
    "    1 0 0 0 0 0  1 0 0 0 0 0  1 0 0 0 0 0  1 0 0 0 0 0  1 0 0 0 0 0\r\n"
    "    1 0 0 0 0 0  1 0 0 0 0 0  1 0 0 0 0 0  1 0 0 0 0 0  1 0 0 0 0 0\r\n"
    "    -0.25 0.5 0.75 1 1.25 -1.5\r\n"
    "  }\r\n"
    "  Fpn_lg { 101 102 103 104 105 106 107 108 109 110 111 112.5 }\r\n"
    "  Fpn_hg { 1,2, 3 ,4,5 , 6,7,8,9,10,11,-12 }\r\n"
    "  Temp_calib { 0.5 -3 1 2 3 4 5 6 7 8 9 10 }\r\n"
    "  Rampgen { 0x8A } Range { 0X0E } AutoV20_lg { 0x07 } AutoV20_hg { 0x0b }\r\n"
    "  AutoV15 { 0x9 }\r\n"
    "}\r\n"
    "DEF B2002 {\r\n"
    "  Kb { 2 0.5 0.25 3 2 0.5 0.25 3 2 0.5 0.25 3 2 0.5 0.25 3 2 0.5 0.25 3 2 0.5 0.25 3\r\n"
    "       2 0.5 0.25 3 2 0.5 0.25 3 2 0.5 0.25 3 2 0.5 0.25 3 2 0.5 0.25 3 2 0.5 0.25 3 }\r\n"
    "}\r\n";

TEST(TrimFileParser, FillsChipsInSectionOrder) {
    CTrimStore store;
    LoadTrimText(store, kTwoChips);
    EXPECT_EQ(store.m_nChipsParsed, 2);

    const TrimChip& a = store.m_chips[0];
    EXPECT_EQ(a.ChipName, "A1001");
    // Version stands before Kb in this section; the parser has to know it by then to read six
    // values per row instead of four.
    EXPECT_EQ(a.Version, 2);
    // The file spells the third value 3e-2. The comparison is exact, so the exponent form has to
    // produce the same double as 0.03.
    EXPECT_EQ(a.Kb[0], (std::array<double, 6>{1.5, -2, 0.03, 4, 5, 6}));
    EXPECT_EQ(a.Kb[5], (std::array<double, 6>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a.Kb[11], (std::array<double, 6>{-0.25, 0.5, 0.75, 1, 1.25, -1.5}));
    EXPECT_EQ(a.Fpn_lg[0], 101);
    EXPECT_EQ(a.Fpn_lg[11], 112.5);
    EXPECT_EQ(a.Fpn_hg, (TrimColumns{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12}));
    EXPECT_EQ(a.Temp_calib, (TrimColumns{0.5, -3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The registers are hexadecimal, with the prefix and the digits accepted in either case: 0x8A,
    // 0X0E, 0x0b.
    EXPECT_EQ(a.Rampgen, 0x8A);
    EXPECT_EQ(a.Range, 0x0E);
    EXPECT_EQ(a.AutoV20_lg, 7);
    EXPECT_EQ(a.AutoV20_hg, 11);
    EXPECT_EQ(a.AutoV15, 9);

    // Version 0: four coefficients per row, kb4 and kb5 keep their construction values.
    const TrimChip& b = store.m_chips[1];
    EXPECT_EQ(b.ChipName, "B2002");
    EXPECT_EQ(b.Version, 0);
    for (const auto& row : b.Kb) {
        EXPECT_EQ(row, (std::array<double, 6>{2, 0.5, 0.25, 3, 0, 0}));
    }
    EXPECT_TRUE(SameTrim(store.m_chips[2], TrimChip{}));
    EXPECT_TRUE(SameTrim(store.m_chips[3], TrimChip{}));
    // All four name slots are printed with a space between them, so the two unused chips leave two
    // trailing spaces.
    EXPECT_EQ(TrimFileStatusText(store), "Device Trim Loaded: A1001 B2002  ");
}

TEST(TrimFileParser, ChipNameIsShortAndPrintable) {
    // Names longer than 32 characters are cut there and marked with "..."; exactly 32 stay whole.
    // Bytes that cannot be printed become \x and two uppercase hex digits, so a name cannot send
    // control sequences to a terminal through the status text.
    const struct {
        std::string name;
        std::string kept;
    } cases[] = {
        {std::string(900 * 1024, 'N'), std::string(32, 'N') + "..."},
        {"A\x01\x1b[2J\xff", "A\\x01\\x1B[2J\\xFF"},
        {std::string(32, 'C'), std::string(32, 'C')},
    };
    for (const auto& c : cases) {
        CTrimStore store;
        LoadTrimText(store, "DEF " + c.name + " { Rampgen { 0x88 } }\n");
        EXPECT_EQ(store.m_nChipsParsed, 1);
        EXPECT_EQ(store.m_chips[0].ChipName, c.kept);
        EXPECT_EQ(TrimFileStatusText(store), "Device Trim Loaded: " + c.kept + "   ");
    }
}

TEST(TrimFileParser, SectionWithOneBlockChangesOnlyThatBlockAndTheName) {
    CTrimStore store;
    LoadTrimText(store, "DEF X { Fpn_hg { 1 2 3 4 5 6 7 8 9 10 11 12 } }\n");
    // Starting from a fresh chip means that a block the section does not mention has to keep its
    // construction values, not turn to zero.
    TrimChip expected;
    expected.ChipName = "X";
    expected.Fpn_hg = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_TRUE(SameTrim(store.m_chips[0], expected));
    EXPECT_EQ(store.m_nChipsParsed, 1);
}

TEST(TrimFileParser, SixCoefficientKbBeforeVersionEndsTheParse) {
    std::string kb72;
    // Each value equals its position, so a row's contents tell which tokens it was read from.
    for (int i = 1; i <= 72; ++i) {
        kb72 += std::to_string(i) + " ";
    }
    CTrimStore store;
    LoadTrimText(store, "DEF A { Kb { " + kb72 + "} Version { 0x2 } }\nDEF B { }\n");
    const TrimChip& a = store.m_chips[0];
    // Version is still 0 when Kb is read, so twelve rows of four use up the values 1 to 48. The 49
    // then stands where the block should close, the parse ends there, and neither Version nor
    // section B is reached.
    EXPECT_EQ(a.Version, 0);
    EXPECT_EQ(a.Kb[0], (std::array<double, 6>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(a.Kb[11], (std::array<double, 6>{45, 46, 47, 48, 0, 0}));
    EXPECT_EQ(store.m_nChipsParsed, 1);
    EXPECT_EQ(store.m_chips[1].ChipName, "");
}

TEST(TrimFileParser, GrammarErrorsEndTheParseWhereTheyStand) {
    // A section counts, and its name is stored, once the "{" after the name has been read. An
    // unknown key closes the section, and parsing goes on only if the next token is DEF: after
    // "Bogus" comes DEF B, giving 2, but after "kb" comes "{", giving 1.
    const struct {
        const char* text;
        int parsed;
        const char* firstName;
    } cases[] = {
        {"", 0, ""},
        {"Junk DEF A { }\n", 0, ""},
        {"DEF A Fpn_lg { }\n", 0, ""},                // no "{" after the name
        {"def A { }\n", 0, ""},                       // keywords are case-sensitive
        {"DEF A { Fpn_lg 1 }\nDEF B { }\n", 1, "A"},  // block without "{"
        {"DEF A { kb { 1 } }\nDEF B { }\n", 1, "A"},  // unknown key closes the section...
        {"DEF A { Bogus DEF B { }\n", 2, "A"},        // ...whatever it is
        {"DEF A { } DEF B { } DEF C { } DEF D { } DEF E { } DEF F { }\n", 4, "A"},
    };
    for (const auto& c : cases) {
        CTrimStore store;
        LoadTrimText(store, c.text);
        EXPECT_EQ(store.m_nChipsParsed, c.parsed) << c.text;
        EXPECT_EQ(store.m_chips[0].ChipName, c.firstName) << c.text;
    }
}

TEST(TrimFileParser, FifthSectionIsIgnored) {
    CTrimStore store;
    LoadTrimText(store,
                 "DEF A { } DEF B { } DEF C { } DEF D { Range { 0x1 } }\n"
                 "DEF E { Range { 0x2 } }\n");
    EXPECT_EQ(store.m_nChipsParsed, 4);
    EXPECT_EQ(store.m_chips[3].ChipName, "D");
    // The value 1 shows that section E did not overwrite the last slot with its 2.
    EXPECT_EQ(store.m_chips[3].Range, 1);
    EXPECT_EQ(TrimFileStatusText(store), "Device Trim Loaded: A B C D");
}

TEST(TrimFileParser, RepeatedBlockLastOneWins) {
    CTrimStore store;
    // AutoV15 stands between the two Range blocks to show that repeating one block leaves the
    // others as they were.
    LoadTrimText(store, "DEF A { Range { 0x3 } AutoV15 { 0x4 } Range { 0x5 } }\n");
    EXPECT_EQ(store.m_chips[0].Range, 5);
    EXPECT_EQ(store.m_chips[0].AutoV15, 4);
}

TEST(TrimFileParser, ValuesMissingAtTheEnd) {
    // Kb skips what is missing; the twelve-value blocks read it as 0.
    CTrimStore kb;
    // The space after 3 matters: without a separator behind it, 3 would not become a token.
    LoadTrimText(kb, "DEF A { Kb { 2 3 ");
    EXPECT_EQ(kb.m_chips[0].Kb[0], (std::array<double, 6>{2, 3, 0, 0, 0, 0}));
    // Row 1 got no values and still has its construction default of 1 followed by zeros.
    EXPECT_EQ(kb.m_chips[0].Kb[1], (std::array<double, 6>{1, 0, 0, 0, 0, 0}));

    CTrimStore temp;
    LoadTrimText(temp, "DEF A { Temp_calib { ");
    EXPECT_EQ(temp.m_chips[0].Temp_calib, TrimColumns{});
    EXPECT_EQ(temp.m_nChipsParsed, 1);
}

TEST(TrimFileParser, SeparatorsInsideNumbersSplitThem) {
    CTrimStore store;
    LoadTrimText(store, "DEF A { Fpn_lg { 1,2 , 3,4,\t5 ,6\r\n7,8,9,10,11,12 } }\n");
    EXPECT_EQ(store.m_chips[0].Fpn_lg, (TrimColumns{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// Gives each test a directory of its own, named from a random number and the test name so that
// test processes running at the same time don't share files. TearDown deletes it with everything
// in it.
class TrimFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("sorvain-trim-" + std::to_string(std::random_device{}()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& content) {
        const auto path = m_dir / name;
        // Binary mode keeps "\r\n" and the byte count exactly as given, which the size limit test
        // relies on. The temporary stream closes at the end of this statement, so the content is
        // written out before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::filesystem::path m_dir;
};

TEST_F(TrimFileOnDisk, MissingFileOrDirectoryChangesNothing) {
    // The directory does exist, so checking for existence alone would not turn it away.
    for (const std::string& path : {(m_dir / "absent.dat").string(), m_dir.string()}) {
        CTrimStore store;
        EXPECT_EQ(store.ReadTrimFile(path), 0) << path;
        EXPECT_EQ(store.m_bFileOpen, 0);
        EXPECT_EQ(store.m_tokenCount, 0);
        // Parsing after a failed read has to be harmless: there are no tokens, so no chip is
        // touched.
        store.ParseTrimFile();
        EXPECT_EQ(store.m_nChipsParsed, 0);
        EXPECT_TRUE(SameTrim(store.m_chips[0], TrimChip{}));
        EXPECT_EQ(TrimFileStatusText(store), "Device Trim Data Not Loaded");
    }
    CTrimStore store;
    store.ReadTrimFile((m_dir / "absent.dat").string());
    EXPECT_EQ(store.m_fileRefusal, "");  // a missing file is no news
}

TEST_F(TrimFileOnDisk, OnlyARegularFileUpToOneMebibyteIsReadAndARefusalSaysWhy) {
    const std::string body = "DEF A1 { Range { 0x7 } }\n";
    // Padded to exactly 1 MiB, which shows that the limit itself is still accepted.
    const std::string fits = Write("fits.dat", body + std::string(1024 * 1024 - body.size(), ' '));
    CTrimStore store;
    ASSERT_NE(store.ReadTrimFile(fits), 0);
    EXPECT_EQ(store.m_fileRefusal, "");

    // Starts with a valid section, so a token count of 0 proves that the file was refused as a
    // whole and not cut off at the limit.
    const std::string large = Write("large.dat", body + std::string(1024 * 1024, ' '));
    const struct {
        std::string path;
        std::string why;
    } refused[] = {{large, "it is larger than 1 MiB"},
                   {"/dev/zero", "it is not a regular file"},
                   {m_dir.string(), "it is not a regular file"}};
    for (const auto& c : refused) {
        CTrimStore refusing;
        EXPECT_EQ(refusing.ReadTrimFile(c.path), 0) << c.path;
        EXPECT_EQ(refusing.m_tokenCount, 0);
        EXPECT_EQ(refusing.m_fileRefusal, "Can't read \"" + c.path + "\": " + c.why + ".");
    }
}

TEST_F(TrimFileOnDisk, LastBraceWithoutLineEndLoadsTheSame) {
    const std::string body = "DEF A1 { Range { 0x7 } }\nDEF B2 { AutoV15 { 0x3 } }";
    CTrimStore with;
    CTrimStore without;
    ASSERT_NE(with.ReadTrimFile(Write("with.dat", body + "\r\n")), 0);
    ASSERT_NE(without.ReadTrimFile(Write("without.dat", body)), 0);
    // The tokenizer drops a last token with no separator behind it, here the final "}". The parser
    // accepts the end of the text in its place, so both files fill the chips alike.
    EXPECT_EQ(without.m_tokenCount, with.m_tokenCount - 1);
    with.ParseTrimFile();
    without.ParseTrimFile();
    EXPECT_EQ(without.m_nChipsParsed, 2);
    for (int i = 0; i < kTrimChips; ++i) {
        EXPECT_TRUE(SameTrim(with.m_chips[i], without.m_chips[i])) << i;
    }
}

TEST_F(TrimFileOnDisk, EmptyFileCountsAsLoadedWithNoChips) {
    CTrimStore store;
    // Nonzero although there is nothing to parse: the result tells whether the file could be read,
    // not whether it held chips.
    EXPECT_NE(store.ReadTrimFile(Write("empty.dat", "")), 0);
    store.ParseTrimFile();
    EXPECT_EQ(store.m_nChipsParsed, 0);
    // Four empty names leave only the three spaces between them, after the one that follows the
    // colon. A missing file reads "Not Loaded" instead.
    EXPECT_EQ(TrimFileStatusText(store), "Device Trim Loaded:    ");
}

}  // namespace
}  // namespace sorvain
