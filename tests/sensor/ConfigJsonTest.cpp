/*
 * Checks the conversion between settings and the JSON text of the configuration file, without
 * touching a file. Saving gives one fixed text for given settings; loading merges a text into
 * current settings, member by member. A member that is absent or cannot be converted keeps its
 * current value, an integer out of range is moved to the nearest limit, and a text that is not a
 * JSON object gives no result. The conversion tests are tables that pair a small JSON text with a
 * getter and the expected number.
 */
#include "sensor/ConfigJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace sorvain {
namespace {

// Settings that differ from the starting values in every member.
Settings Changed() {
    Settings v;
    v.g_fIntTime[0] = 0.1f;
    v.g_fIntTime[1] = 64999.9f;
    v.g_fIntTime[2] = 2.5f;
    v.g_fIntTime[3] = 123.456f;
    v.g_bLowGain = 0;
    v.g_nFrameSize = 1;
    // Four different bins, so that channels mixed up on the way out or in do not go unnoticed.
    v.g_nTxBin[0] = 0;
    v.g_nTxBin[1] = 3;
    v.g_nTxBin[2] = 7;
    v.g_nTxBin[3] = 12;
    v.g_bChanSelected[0] = 0;
    v.g_bChanSelected[1] = 1;
    v.g_bChanSelected[2] = 1;
    v.g_bChanSelected[3] = 1;
    v.m_bPipeMode = 1;
    // This count and the interval below are the highest values a load accepts, so they also show
    // that the limits themselves are kept.
    v.g_nKineticMaxCount = 5000;
    v.g_nKineticInterval = 1000;
    v.g_nChipsInstalled = 2;
    v.m_nContrastPos = 35;
    v.m_options.m_bVFlip[0] = 1;
    v.m_options.m_bVFlip[2] = 1;
    v.m_options.text.m_bShowRowNum = 0;
    v.m_options.text.m_bShowTimeStamp = 0;
    v.m_options.text.m_bShowCaptureSetting = 0;
    v.m_options.text.m_bShowFrameAverage = 0;
    v.m_options.text.m_bAddComma = 1;
    return v;
}

TEST(ConfigJson, StartingValuesGiveTheExactFileText) {
    // The whole text is compared: names in alphabetical order, no blanks, one line end.
    // Integration times keep a decimal point even when whole, while flags and counts are plain
    // integers.
    EXPECT_EQ(ConfigToJsonText(Settings{}),
              "{\"AddComma\":0,\"ChanMask1\":1,\"ChanMask2\":0,\"ChanMask3\":0,\"ChanMask4\":0,"
              "\"ContrastSliderPos\":0,\"FrameSize\":0,\"GainMode\":1,\"IntTimeCh1\":1.0,"
              "\"IntTimeCh2\":1.0,\"IntTimeCh3\":1.0,\"IntTimeCh4\":1.0,\"KineCount\":10,"
              "\"KineTime\":1,\"NumChipsInstalled\":4,\"PipeMode\":0,\"ShowCaptureSetting\":1,"
              "\"ShowFrameAverage\":1,\"ShowRowNum\":1,\"ShowTimeStamp\":1,\"TxBin1\":15,"
              "\"TxBin2\":15,\"TxBin3\":15,\"TxBin4\":15,\"VFlip1\":0,\"VFlip2\":0,\"VFlip3\":0,"
              "\"VFlip4\":0}\n");
}

TEST(ConfigJson, EveryMemberRoundTrips) {
    const Settings saved = Changed();
    // Merged into starting values, so a member that was not written or not read would show the
    // starting value instead.
    const auto loaded = MergeConfigJsonText(ConfigToJsonText(saved), Settings{});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, saved);
    EXPECT_EQ(loaded->g_nFrameSize, 1);
}

TEST(ConfigJson, IntegrationTimesAreWrittenExactlyAndReadBackBitForBit) {
    // Values the instrument cannot take are written as they are, but a load keeps the current
    // value and names the member.
    const struct {
        float ms;
        const char* written;
        bool readBack;
    } cases[] = {
        {0.1f, "\"IntTimeCh1\":0.10000000149011612", true},
        {65000.0f, "\"IntTimeCh1\":65000.0", true},
        {1e-7f, "\"IntTimeCh1\":1.0000000116860974e-07", true},
        {65000.9f, "\"IntTimeCh1\":65000.8984375", false},
        {-3.0f, "\"IntTimeCh1\":-3.0", false},
        {0.0f, "\"IntTimeCh1\":0.0", false},
    };
    for (const auto& c : cases) {
        Settings v;
        v.g_fIntTime[0] = c.ms;
        const std::string text = ConfigToJsonText(v);
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        std::vector<std::string> refused;
        const auto loaded = MergeConfigJsonText(text, Settings{}, &refused);
        ASSERT_TRUE(loaded);
        // A refused time leaves the value passed in, which is the starting 1.0.
        const float expected = c.readBack ? c.ms : Settings{}.g_fIntTime[0];
        // Compares the bits, since == would also accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&loaded->g_fIntTime[0], &expected, sizeof expected), 0) << c.written;
        EXPECT_EQ(refused,
                  c.readBack ? std::vector<std::string>{} : std::vector<std::string>{"IntTimeCh1"})
            << c.written;
    }
}

TEST(ConfigJson, FlagsAreSavedAsZeroOrOne) {
    Settings v;
    v.g_bLowGain = 2;
    v.m_options.text.m_bAddComma = -1;
    const std::string text = ConfigToJsonText(v);
    // The comma belongs to the search, so that a longer number starting with 1 does not match.
    EXPECT_NE(text.find("\"GainMode\":1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"AddComma\":1,"), std::string::npos) << text;
}

using Field = double (*)(const Settings&);

// One member's text, the getter that reads the setting it belongs to, and the number expected
// there. Getters return double so that flags, integers and float times fit one table; a float
// widens to double without loss.
struct LoadCase {
    const char* json;
    Field field;
    double expected;
};

double IntTime1(const Settings& v) {
    return v.g_fIntTime[0];
}
double LowGain(const Settings& v) {
    return v.g_bLowGain;
}
double FrameSize(const Settings& v) {
    return v.g_nFrameSize;
}
double TxBin2(const Settings& v) {
    return v.g_nTxBin[1];
}
double ChanMask1(const Settings& v) {
    return v.g_bChanSelected[0];
}
double ChanMask2(const Settings& v) {
    return v.g_bChanSelected[1];
}
double PipeMode(const Settings& v) {
    return v.m_bPipeMode;
}
double KineCount(const Settings& v) {
    return v.g_nKineticMaxCount;
}
double KineTime(const Settings& v) {
    return v.g_nKineticInterval;
}
double Chips(const Settings& v) {
    return v.g_nChipsInstalled;
}
double Contrast(const Settings& v) {
    return v.m_nContrastPos;
}
double VFlip4(const Settings& v) {
    return v.m_options.m_bVFlip[3];
}
double AddComma(const Settings& v) {
    return v.m_options.text.m_bAddComma;
}

TEST(ConfigJson, MembersConvertAsTheirKindSays) {
    // Most flags are 1 for anything that is not zero, even 0.25, which truncation would turn into
    // 0. 4294967296 is 2^32, whose low 32 bits are all zero, so it must be tested before it is
    // narrowed. GainMode goes through an integer first, hence 0.5 gives 0. Integers drop their
    // fraction toward zero: 10.9 gives 10 and -0.5 gives 0.
    const LoadCase cases[] = {
        {R"({"ChanMask2":true})", ChanMask2, 1}, {R"({"ChanMask1":false})", ChanMask1, 0},
        {R"({"ChanMask1":0.0})", ChanMask1, 0},  {R"({"VFlip4":0.25})", VFlip4, 1},
        {R"({"PipeMode":-3})", PipeMode, 1},     {R"({"AddComma":4294967296})", AddComma, 1},
        {R"({"GainMode":2})", LowGain, 1},       {R"({"GainMode":0})", LowGain, 0},
        {R"({"GainMode":0.5})", LowGain, 0},  // read as the integer 0
        {R"({"GainMode":true})", LowGain, 1},    {R"({"IntTimeCh1":true})", IntTime1, 1.0},
        {R"({"IntTimeCh1":7})", IntTime1, 7.0},  {R"({"KineCount":10.9})", KineCount, 10},
        {R"({"TxBin2":-0.5})", TxBin2, 0},       {R"({"FrameSize":true})", FrameSize, 1},
    };
    for (const auto& c : cases) {
        const auto loaded = MergeConfigJsonText(c.json, Changed());
        ASSERT_TRUE(loaded) << c.json;
        EXPECT_EQ(c.field(*loaded), c.expected) << c.json;
    }
}

TEST(ConfigJson, OutOfRangeValuesAreClamped) {
    // The limits are 1 to 4 chips, 0 to 100 for contrast, 0 to 15 for a bin, 0 to 1 for the frame
    // size, 1 to 1000 for KineTime and 2 to 5000 for KineCount. The huge numbers need the limit
    // applied before any narrowing: 18446744073709551615 is 2^64 - 1, which as a signed 64-bit
    // value would be -1 and end at 0 instead of 15, and 1e300 fits no integer type.
    const LoadCase cases[] = {
        {R"({"NumChipsInstalled":0})", Chips, 1},
        {R"({"NumChipsInstalled":-7})", Chips, 1},
        {R"({"NumChipsInstalled":5})", Chips, 4},
        {R"({"ContrastSliderPos":-1})", Contrast, 0},
        {R"({"ContrastSliderPos":112})", Contrast, 100},
        {R"({"TxBin2":16})", TxBin2, 15},
        {R"({"TxBin2":-1})", TxBin2, 0},
        {R"({"TxBin2":18446744073709551615})", TxBin2, 15},
        {R"({"FrameSize":2})", FrameSize, 1},
        {R"({"FrameSize":-1})", FrameSize, 0},
        {R"({"KineTime":0})", KineTime, 1},
        {R"({"KineTime":1001})", KineTime, 1000},
        {R"({"KineCount":1})", KineCount, 2},
        {R"({"KineCount":5001})", KineCount, 5000},
        {R"({"KineCount":1e300})", KineCount, 5000},
        {R"({"KineCount":-9223372036854775808})", KineCount, 2},
    };
    for (const auto& c : cases) {
        const auto loaded = MergeConfigJsonText(c.json, Settings{});
        ASSERT_TRUE(loaded) << c.json;
        EXPECT_EQ(c.field(*loaded), c.expected) << c.json;
    }
}

TEST(ConfigJson, MissingOrUnconvertibleMembersKeepTheCurrentSetting) {
    const Settings current = Changed();
    // Names are case-sensitive, so "intTimeCh1" is as unknown as "Unknown". Numbers inside strings
    // are not parsed, and 1e39 is beyond the largest float, about 3.4e38. Such members are passed
    // over one by one; the merge as a whole still succeeds.
    for (const char* json : {
             "{}",
             R"({"Unknown":3,"intTimeCh1":5})",
             R"({"IntTimeCh1":"5","GainMode":null,"TxBin2":[1],"ChanMask1":{}})",
             R"({"IntTimeCh1":1e39,"NumChipsInstalled":"4","AddComma":"1"})",
         }) {
        const auto loaded = MergeConfigJsonText(json, current);
        ASSERT_TRUE(loaded) << json;
        EXPECT_EQ(*loaded, current) << json;
    }

    // Only the members present change.
    const auto loaded = MergeConfigJsonText(R"({"FrameSize":0,"VFlip2":1})", current);
    ASSERT_TRUE(loaded);
    Settings expected = current;
    expected.g_nFrameSize = 0;
    expected.m_options.m_bVFlip[1] = 1;
    EXPECT_EQ(*loaded, expected);
}

TEST(ConfigJson, TextThatIsNotAJsonObjectIsRefused) {
    // Brackets nested 5000 deep, balanced but still no object. The parser has to come back with a
    // refusal rather than exhaust the stack.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    for (const std::string& text :
         {std::string(), std::string("   \n"), std::string("{"), std::string("{\"FrameSize\":1,}"),
          std::string("[1]"), std::string("5"), std::string("\"x\""), std::string("null"), deep}) {
        // Cut to 40 characters so that a failure does not print the 10000 brackets.
        EXPECT_FALSE(MergeConfigJsonText(text, Settings{})) << text.substr(0, 40);
    }
}

}  // namespace
}  // namespace sorvain
