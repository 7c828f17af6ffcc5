/*
 * Pins, byte for byte, the text of one captured row and of the averaged frame of a kinetic series.
 * A RowLine built by Row, sometimes altered through With, goes with a set of TextOptions into
 * AppendRowLine, and the outcome is compared with an exact string, so blanks and line ends count
 * as much as digits. Both append functions add to the string they are given, so tests start from
 * an empty one unless they check that earlier text survives.
 */
#include "acquisition/RowText.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sorvain {
namespace {

const LocalTime kMorning{2024, 3, 7, 9, 5, 3};

const std::vector<int32_t> kFlat12(12, 17);
const std::vector<int32_t> kFlat24(24, 17);
const std::vector<int32_t> kRising12 = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

// The separator follows the last value too; with the blank put before the row number, that makes
// two blanks in a numbered row.
const std::string kFlat12Text = "17 17 17 17 17 17 17 17 17 17 17 17 ";
// Built from kFlat12Text, which must stay above it: globals of one file are initialized in the
// order of their definitions.
const std::string kFlat24Text = kFlat12Text + kFlat12Text;

constexpr TextOptions kDefaults{};
// The flags are filled by position, so an option added to TextOptions would keep its own default
// here and not be switched off.
constexpr TextOptions kAllOff{false, false, false, false, false};
constexpr TextOptions kCommas{true, true, true, true, true};

// A capture of one chip at 25.5 degrees, 100 ms, low gain; frame sum 17*144 + 100.
RowLine Row(int row, const std::vector<int32_t>& values) {
    // Chip 1 of 1 installed, so its last row also gets the settings. The sum of 2548 leaves a
    // remainder at both sizes: 2548 / 144 prints 17 and 2548 / 576 prints 4, so the average is
    // cut, not rounded.
    return RowLine{.chip = 1,
                   .row = row,
                   .values = values,
                   .frameSum = 17 * 144 + 100,
                   .chipsInstalled = 1,
                   .temperature = 25.5f,
                   .intTime = 100.0f,
                   .time = kMorning};
}

struct RowCase {
    const char* name;
    RowLine line;
    TextOptions options;
    std::string expected;
};

RowLine With(RowLine line, auto change) {
    change(line);
    return line;
}

TEST(RowTextTest, RowLinesMatchTheirExactText) {
    // Apart from the resolution, the 24-wide text has a blank after the line break, and its time
    // stamp lacks the "Time:" label of the 12-wide one.
    const std::string settings12 =
        "\r\nTemp (C): 25.50  Int time(ms): 100.0   Gain: Low   Resolution: 12(X)";
    const std::string settings24 =
        "\r\n Temp (C): 25.50  Int time(ms): 100.0   Gain: Low   Resolution: 24(X)";
    // The width of values decides which row is last: 11 for 12 values, 23 for 24. Only that row
    // gets the average, and the settings follow only on the last installed chip. Switching all
    // options off strips a 12-wide row to its values, but a 24-wide last row keeps settings and
    // stamp. For the negative average, -145 / 144 is about -1.007 and prints -1, where rounding
    // down would give -2.
    const RowCase cases[] = {
        {"first row opens the chip", Row(0, kFlat12), kDefaults,
         "\r\nChip #1\r\n" + kFlat12Text + " 0\r\n"},
        {"middle row", Row(5, kFlat12), kDefaults, kFlat12Text + " 5\r\n"},
        {"comma after every value, then one more space", Row(5, kRising12), kCommas,
         "12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,  5\r\n"},
        {"last 12x12 row of the last chip", Row(11, kFlat12), kDefaults,
         kFlat12Text + " 11 Frame average17" + settings12 + " Time: 2024-03-07_090503\r\n"},
        {"high gain", With(Row(11, kFlat12), [](RowLine& l) { l.gain = 1; }), kDefaults,
         kFlat12Text + " 11 Frame average17\r\nTemp (C): 25.50  Int time(ms): 100.0   Gain: High   "
                       "Resolution: 12(X) Time: 2024-03-07_090503\r\n"},
        {"not the last installed chip: no settings",
         With(Row(11, kFlat12), [](RowLine& l) { l.chipsInstalled = 2; }), kDefaults,
         kFlat12Text + " 11 Frame average17\r\n"},
        {"all options off, 12x12: only the values", Row(11, kFlat12), kAllOff,
         kFlat12Text + "\r\n"},
        {"capture settings off hides the time stamp too", Row(11, kFlat12),
         TextOptions{.m_bShowCaptureSetting = false}, kFlat12Text + " 11 Frame average17\r\n"},
        {"time stamp off", Row(11, kFlat12), TextOptions{.m_bShowTimeStamp = false},
         kFlat12Text + " 11 Frame average17" + settings12 + "\r\n"},
        {"last 24x24 row of the last chip", Row(23, kFlat24), kDefaults,
         kFlat24Text + " 23  Frame average 4" + settings24 + " 2024-03-07_090503\r\n"},
        {"all options off, 24x24: settings and stamp stay", Row(23, kFlat24), kAllOff,
         kFlat24Text + settings24 + " 2024-03-07_090503\r\n"},
        {"row 11 of a 24-wide frame is not a last row", Row(11, kFlat24), kDefaults,
         kFlat24Text + " 11\r\n"},
        {"row 23 of a 12-wide frame is not a last row", Row(23, kFlat12), kDefaults,
         kFlat12Text + " 23\r\n"},
        {"kinetic series numbers the frame set",
         With(Row(0, kFlat12),
              [](RowLine& l) {
                  l.chip = 2;
                  l.kineticFrames = 3;
                  l.kineticRunning = true;
              }),
         kDefaults, "\r\nChip #2 Frame set #3\r\n" + kFlat12Text + " 0\r\n"},
        {"sums left over without a running series print no frame set",
         With(Row(0, kFlat12), [](RowLine& l) { l.kineticFrames = 3; }), kDefaults,
         "\r\nChip #1\r\n" + kFlat12Text + " 0\r\n"},
        {"negative average truncates toward zero",
         With(Row(11, kFlat12), [](RowLine& l) { l.frameSum = -145; }),
         TextOptions{.m_bShowCaptureSetting = false}, kFlat12Text + " 11 Frame average-1\r\n"},
        {"temperature with two decimals, int time with one",
         With(Row(11, kFlat12),
              [](RowLine& l) {
                  l.temperature = 3.14159f;
                  l.intTime = 12.34f;
              }),
         TextOptions{.m_bShowTimeStamp = false},
         kFlat12Text + " 11 Frame average17\r\nTemp (C): 3.14  Int time(ms): 12.3   Gain: Low   "
                       "Resolution: 12(X)\r\n"},
        {"failed clock prints its placeholders",
         With(Row(11, kFlat12), [](RowLine& l) { l.time = LocalTime{}; }), kDefaults,
         kFlat12Text + " 11 Frame average17" + settings12 + " Time:    0-00-00_-01-01-01\r\n"},
        {"row of unknown width before any frame", Row(0, {}), kDefaults, "\r\nChip #1\r\n 0\r\n"},
    };
    for (const RowCase& c : cases) {
        std::string text;
        AppendRowLine(text, c.line, c.options);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(RowTextTest, AppendsBehindExistingText) {
    std::string text = "earlier\r\n";
    AppendRowLine(text, Row(3, kRising12), kDefaults);
    // Row 4 loses its number and the blank before it, yet keeps the blank after the last value and
    // the line end.
    AppendRowLine(text, Row(4, kRising12), kAllOff);
    EXPECT_EQ(text,
              "earlier\r\n12 13 14 15 16 17 18 19 20 21 22 23  3\r\n"
              "12 13 14 15 16 17 18 19 20 21 22 23 \r\n");
}

// Every digit count and sign, the int32 ends among the values and the int64 ends in the frame
// average, each written as std::to_string writes it.
TEST(RowTextTest, NumbersOfEveryLengthPrintInFull) {
    std::vector<int32_t> values;
    // ten is 64 bits wide because the last step multiplies 1000000000 by 10, beyond int32. Ten
    // passes add four values each, 40 in all.
    for (int64_t ten = 1; ten <= 1000000000; ten *= 10) {
        for (const int64_t v : {ten - 1, ten, -ten, 1 - ten})
            values.push_back(static_cast<int32_t>(v));
    }
    values.push_back(INT32_MAX);
    values.push_back(INT32_MIN);
    // Six fillers bring the 42 values to 48, two rows of 24. INT32_MAX and INT32_MIN sit at index
    // 40 and 41, in the second row.
    values.resize(48, 4242);
    const auto textOf = [&](size_t first, const char* separator) {
        std::string text;
        for (size_t i = first; i < first + 24; ++i)
            text += std::to_string(values[i]) + separator;
        return text;
    };
    // The division needs 64 bits for the two ends. -576 / 576 gives -1, while 575 / 576 falls just
    // short of one and gives 0.
    for (const int64_t sum : {INT64_MAX, INT64_MIN, int64_t{-576}, int64_t{575}}) {
        RowLine row = Row(23, {});
        row.frameSum = sum;
        // Chip 1 is then not the last one, so the text stops after the average.
        row.chipsInstalled = 2;
        row.values = std::span<const int32_t>(values).subspan(24);
        std::string text;
        AppendRowLine(text, row, kCommas);
        EXPECT_EQ(text,
                  textOf(24, ", ") + " 23  Frame average " + std::to_string(sum / 576) + "\r\n");
        row.values = std::span<const int32_t>(values).first(24);
        text.clear();
        AppendRowLine(text, row, kAllOff);
        EXPECT_EQ(text, textOf(0, " ") + "\r\n");
    }
}

// Row r of the averages holds r in every column.
PixelGrid<int32_t> RowNumbers() {
    PixelGrid<int32_t> averages{};
    for (int r = 0; r < kFrameColumns; ++r) {
        averages[r].fill(r);
    }
    return averages;
}

TEST(RowTextTest, KineticBlockOf12x12FrameHasRowNumbersAverageAndNoCommas) {
    // Columns and rows past the frame hold a marker that must never be printed.
    PixelGrid<int32_t> frame = RowNumbers();
    for (int r = 0; r < kFrameColumns; ++r) {
        std::fill(frame[r].begin() + 12, frame[r].end(), 999);
        if (r >= 12)
            frame[r].fill(999);
    }
    std::string expected = "\r\nChip 2 Kinetic Average:\r\n";
    for (int r = 0; r < 12; ++r) {
        const std::string v = std::to_string(r) + " ";
        std::string values;
        for (int k = 0; k < 12; ++k) {
            values += v;
        }
        // The average is the 7 passed in, not the mean of the cells, which would be 5.5. The last
        // row ends its line twice, leaving a blank line behind the block.
        expected +=
            values + " " + std::to_string(r) + (r == 11 ? " Frame average7\r\n" : "") + "\r\n";
    }
    std::string text;
    // The chip argument counts from zero here, so 1 prints as Chip 2, unlike RowLine::chip, which
    // prints as it is. The 0 selects the 12x12 layout; the next test passes 1 for 24x24.
    AppendKineticAverageBlock(text, 1, frame, 0, 7);
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("0 0 0 0 0 0 0 0 0 0 0 0  0\r\n"), std::string::npos);
    EXPECT_EQ(text.find(','), std::string::npos);
    EXPECT_EQ(text.find("999"), std::string::npos);
}

TEST(RowTextTest, KineticBlockOf24x24FrameEndsWithItsAverage) {
    std::string text = "kept";
    AppendKineticAverageBlock(text, 3, RowNumbers(), 1, -3);
    // rfind with position 0 can match only at the start, so this tests the prefix, including the
    // text that was there before.
    ASSERT_EQ(text.rfind("kept\r\nChip 4 Kinetic Average:\r\n0 0 ", 0), 0u);
    const std::string lastRow =
        "23 23 23 23 23 23 23 23 23 23 23 23 23 23 23 23 23 23 23 23 23 23 23 23  23 Frame "
        "average-3\r\n\r\n";
    // Stops the test before the subtraction below could wrap around and make substr throw.
    ASSERT_GE(text.size(), lastRow.size());
    EXPECT_EQ(text.substr(text.size() - lastRow.size()), lastRow);
    // Title, 24 rows and the blank line after the average.
    size_t lineEnds = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++lineEnds;
    }
    EXPECT_EQ(lineEnds, 2u + 24u + 1u);
}

}  // namespace
}  // namespace sorvain
