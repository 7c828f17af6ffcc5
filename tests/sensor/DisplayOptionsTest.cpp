#include "sensor/DisplayOptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvain {
namespace {

TEST(DisplayOptionsTest, StartWithTextOnAndNoFlipsOrCommas) {
    const DisplayOptions options;
    EXPECT_EQ(options.m_bVFlip, (std::array<bool, 4>{false, false, false, false}));
    EXPECT_TRUE(options.text.m_bShowRowNum);
    EXPECT_TRUE(options.text.m_bShowTimeStamp);
    EXPECT_TRUE(options.text.m_bShowCaptureSetting);
    EXPECT_TRUE(options.text.m_bShowFrameAverage);
    EXPECT_FALSE(options.text.m_bAddComma);
}

TEST(DisplayOptionsTest, EveryKeyReachesItsOwnOption) {
    const std::pair<const char*, std::function<void(DisplayOptions&)>> cases[] = {
        {"VFlip1", [](DisplayOptions& o) { o.m_bVFlip[0] = true; }},
        {"VFlip2", [](DisplayOptions& o) { o.m_bVFlip[1] = true; }},
        {"VFlip3", [](DisplayOptions& o) { o.m_bVFlip[2] = true; }},
        {"VFlip4", [](DisplayOptions& o) { o.m_bVFlip[3] = true; }},
        {"ShowRowNum", [](DisplayOptions& o) { o.text.m_bShowRowNum = false; }},
        {"ShowTimeStamp", [](DisplayOptions& o) { o.text.m_bShowTimeStamp = false; }},
        {"ShowCaptureSetting", [](DisplayOptions& o) { o.text.m_bShowCaptureSetting = false; }},
        {"ShowFrameAverage", [](DisplayOptions& o) { o.text.m_bShowFrameAverage = false; }},
        {"AddComma", [](DisplayOptions& o) { o.text.m_bAddComma = true; }},
    };
    ASSERT_EQ(std::size(cases), kDisplayOptionKeys.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& [key, change] = cases[i];
        EXPECT_EQ(kDisplayOptionKeys[i], key);
        DisplayOptions options;
        bool* option = FindDisplayOption(options, key);
        ASSERT_NE(option, nullptr) << key;
        *option = !*option;
        DisplayOptions expected;
        change(expected);
        EXPECT_EQ(options, expected) << key;
        const DisplayOptions& view = options;
        EXPECT_EQ(FindDisplayOption(view, key), option) << key;
    }
}

TEST(DisplayOptionsTest, OtherKeysFindNothing) {
    DisplayOptions options;
    for (const char* key :
         {"", "vflip1", "VFlip0", "VFlip5", "ShowRowNum ", "AddComma=1", "ContrastSliderPos"}) {
        EXPECT_EQ(FindDisplayOption(options, key), nullptr) << key;
    }
}

}  // namespace
}  // namespace sorvain
