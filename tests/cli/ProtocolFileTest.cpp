#include <gtest/gtest.h>

#include "frontend/ProtocolFile.h"
#include "sensor/Settings.h"
#include "sensor/SettingsTable.h"

namespace sorvain {
namespace {

// "New from current settings": a protocol that reads back as those settings and one series.
TEST(ProtocolFile, ANewProtocolOfTheCurrentSettingsReadsBackAsThem) {
    Settings settings;
    settings.g_fIntTime = {2.5f, 7.0f, 1.0f, 65000.0f};
    settings.g_nTxBin[2] = 3;
    settings.g_bChanSelected = {1, 0, 1, 1};
    settings.g_nKineticMaxCount = 40;
    settings.g_nKineticInterval = 2;
    const ProtocolRead read = ParseProtocolJson(ProtocolFromSettings(settings, "today"), ".");
    ASSERT_TRUE(read.protocol) << read.error;
    EXPECT_EQ(read.protocol->name, "today");
    ASSERT_EQ(read.protocol->steps.size(), 2u);
    const ProtocolStep& set = read.protocol->steps[0];
    ASSERT_EQ(set.kind, ProtocolStep::Kind::Settings);
    // Every row but the chip count, each with its value.
    EXPECT_EQ(set.settings.size(), kSettingsTable.size() - 1);
    for (const auto& [key, value] : set.settings)
        EXPECT_EQ(value, SettingNumber(*FindSetting(key), settings)) << key;
    const ProtocolStep& series = read.protocol->steps[1];
    EXPECT_EQ(series.kind, ProtocolStep::Kind::Series);
    EXPECT_EQ(series.count, 40);
    EXPECT_EQ(series.intervalMs, 2000);
}

// The protocol as run keeps what auto-exposure chose and runs again as it was.
TEST(ProtocolFile, TheProtocolAsRunKeepsTheChosenTimesAndReadsBack) {
    const ProtocolRead read = ParseProtocolJson(
        R"({"version": 1, "name": "x", "steps": [{"wait": {"seconds": 1}},
            {"auto_exposure": {"target": 0.7}}]})",
        ".");
    ASSERT_TRUE(read.protocol) << read.error;
    const std::string asRun = ProtocolAsRun(*read.protocol, {{}, {{1, 3.25}, {3, 12.5}}});
    EXPECT_NE(asRun.find("\"chosen\" : \n"), std::string::npos) << asRun;
    EXPECT_NE(asRun.find("\"1\" : 3.25"), std::string::npos) << asRun;
    EXPECT_NE(asRun.find("\"target\" : 0.7\n"), std::string::npos) << asRun;
    const ProtocolRead again = ParseProtocolJson(asRun, ".");
    ASSERT_TRUE(again.protocol) << again.error;
    EXPECT_EQ(again.protocol->steps[1].limits.target, 0.7);
}

}  // namespace
}  // namespace sorvain
