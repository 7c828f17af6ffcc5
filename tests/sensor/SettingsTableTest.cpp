/*
 * Checks the table that links setting keys to fields of Settings, with their limits and load
 * steps. Rows are read and written as numbers through two helper functions, so the tests can loop
 * over the table without knowing the fields behind it.
 */
#include "sensor/SettingsTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace sorvain {
namespace {

TEST(SettingsTable, EveryKeyOnceAndReachingItsOwnSetting) {
    std::set<std::string_view> keys;
    for (const SettingRow& row : kSettingsTable) {
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        // Changing one row's setting changes nothing else.
        Settings changed;
        // The new value must differ from the starting one. TxBin1 starts at its maximum of 15, so
        // it gets 0 instead.
        double other = SettingNumber(row, changed) == row.max ? row.min : row.max;
        if (row.kind == SettingKind::Real)
            other = 2.5;
        ASSERT_TRUE(StoreSettingNumber(row, changed, other)) << row.key;
        int differing = 0;
        // Counts the rows that no longer match fresh settings. Two keys sharing a field would give
        // 2, a store without effect 0.
        for (const SettingRow& each : kSettingsTable)
            differing += SettingNumber(each, changed) != SettingNumber(each, Settings{});
        EXPECT_EQ(differing, 1) << row.key;
    }
    EXPECT_EQ(FindSetting("AddComma")->display, true);
    EXPECT_EQ(FindSetting("KineCount")->display, false);
    EXPECT_EQ(FindSetting("addcomma"), nullptr);
}

TEST(SettingsTable, LoadStepsFollowTheirOrder) {
    // Comparing neighbours is enough to prove the whole order, and equal steps may follow each
    // other.
    for (size_t i = 1; i < kSettingsTable.size(); ++i)
        EXPECT_LE(kSettingsTable[i - 1].step, kSettingsTable[i].step) << kSettingsTable[i].key;
}

TEST(SettingsTable, IntegrationTimesOutsideTheInstrumentsRangeAreRefused) {
    const SettingRow& row = *FindSetting("IntTimeCh2");
    const struct {
        double value;
        bool stored;
    } cases[] = {
        {0.1, true},
        {65000, true},
        {0, false},
        {-5, false},
        {65000.5, false},
        {1e38, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (const auto& c : cases) {
        Settings s;
        // Seven is neither the starting value nor a tested one, so it shows that a refusal left
        // the field alone. Unlike the dialog, the table takes 0.1.
        s.g_fIntTime[1] = 7.0f;
        EXPECT_EQ(StoreSettingNumber(row, s, c.value), c.stored) << c.value;
        EXPECT_EQ(s.g_fIntTime[1], c.stored ? static_cast<float>(c.value) : 7.0f) << c.value;
    }
}

TEST(SettingsTable, RangesOfferedToTheDialogs) {
    // These are the same limits that the kinetic dialog's messages name for the count.
    EXPECT_EQ(SettingRange("TxBin1").min, 0);
    EXPECT_EQ(SettingRange("TxBin1").max, 15);
    EXPECT_EQ(SettingRange("KineCount").min, 2);
    EXPECT_EQ(SettingRange("KineCount").max, 5000);
    EXPECT_EQ(SettingRange("ContrastSliderPos").max, 100);
}

}  // namespace
}  // namespace sorvain
