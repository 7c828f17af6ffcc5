/*
 * Ties the display options to the rows of the settings table that are marked as display rows. The
 * starting values are checked first, then each display row is changed through the table and the
 * resulting options are compared with a hand-made change. The last test makes sure that near
 * misses of the keys, and a setting of another kind, don't count as display options.
 */
#include "sensor/DisplayOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "sensor/SettingsTable.h"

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

// The dialog shows the table's display rows in table order: flips first, then the text options.
TEST(DisplayOptionsTest, EveryDisplayRowReachesItsOwnOption) {
    // Position pairs a case with a row, so a display row added to or moved in the table needs the
    // same change here.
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
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : kSettingsTable)
        if (row.display)
            rows.push_back(&row);
    // The loop indexes rows by case number, so a shorter list has to stop the test here.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& [key, change] = cases[i];
        const SettingRow& row = *rows[i];
        EXPECT_EQ(row.key, key);
        Settings settings;
        // Flips the starting value: VFlip1 goes from 0 to 1, ShowRowNum from 1 to 0.
        ASSERT_TRUE(StoreSettingNumber(row, settings, SettingNumber(row, settings) != 0 ? 0 : 1))
            << key;
        DisplayOptions expected;
        change(expected);
        // Comparing the whole options object also catches a row that changes a neighbour as well
        // as its own option.
        EXPECT_EQ(settings.m_options, expected) << key;
    }
}

TEST(DisplayOptionsTest, OtherKeysAreNoDisplayOptions) {
    for (const char* key :
         {"", "vflip1", "VFlip0", "VFlip5", "ShowRowNum ", "AddComma=1", "ContrastSliderPos"}) {
        const SettingRow* row = FindSetting(key);
        // A key passes either by being unknown or by naming a row that isn't a display row.
        EXPECT_TRUE(row == nullptr || !row->display) << key;
    }
}

}  // namespace
}  // namespace sorvain
