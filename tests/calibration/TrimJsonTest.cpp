/*
 * Checks that the JSON text made from a trim store can be read by jsoncpp and gives back what the
 * store held. Each test passes the output of TrimStoreJson through Parse and then inspects the
 * resulting tree. One test fills a chip with values that are hard to write as text, the other
 * exports an untouched store.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <memory>
#include <string>

#include "calibration/TrimJson.h"
#include "calibration/TrimStore.h"

namespace sorvain {
namespace {

// A syntax error fails the test but does not end it, since EXPECT_TRUE lets the caller go on with
// whatever was read.
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        << errors << "\n"
        << text;
    return value;
}

TEST(TrimJson, CarriesTheStoreAndParsesBack) {
    CTrimStore store;
    store.m_nChipsParsed = 2;
    store.m_bEepromTrim = true;
    // This is a reference into the store, so the checks below compare the JSON with the exported
    // chip itself.
    TrimChip& chip = store.m_chips[1];
    // The quotes and the backslash must be escaped, or the JSON would not parse.
    chip.ChipName = "B \"7\"\\";
    chip.Version = 2;
    chip.Rampgen = 0x8A;
    // The checks are exact: 1.0 / 3.0 comes back unchanged only if enough digits are written, 17
    // at most for a double.
    chip.Kb[11] = {0.1, 1.0 / 3.0, -2.5e-300, 123456.789, 1e300, -0.0};
    chip.Fpn_lg[3] = 100.9;
    chip.Fpn_hg[4] = -3.7;
    chip.Temp_calib[1] = 0.0078125;
    chip.KbInt[5] = {32767, -32768, 1, -1, 1536, 0};
    chip.FpnLgInt[0] = -12;
    chip.FpnHgInt[11] = 99;

    const Json::Value json = Parse(TrimStoreJson(store, "eeprom", "Device Trim Loaded: A B"));
    EXPECT_EQ(json["source"].asString(), "eeprom");
    EXPECT_EQ(json["status"].asString(), "Device Trim Loaded: A B");
    EXPECT_EQ(json["chipsParsed"].asInt(), 2);
    EXPECT_TRUE(json["eepromTrim"].asBool());
    ASSERT_EQ(json["chips"].size(), 4u);

    const Json::Value& b = json["chips"][1];
    EXPECT_EQ(b["ChipName"].asString(), chip.ChipName);
    EXPECT_EQ(b["Version"].asInt(), 2);
    EXPECT_EQ(b["Rampgen"].asInt(), 0x8A);
    // Range and the three Auto values were not set above, so these are the store's initial values.
    EXPECT_EQ(b["Range"].asInt(), 0x0F);
    EXPECT_EQ(b["AutoV20_lg"].asInt(), 8);
    EXPECT_EQ(b["AutoV20_hg"].asInt(), 10);
    EXPECT_EQ(b["AutoV15"].asInt(), 8);
    ASSERT_EQ(b["Kb"].size(), 12u);
    for (int r = 0; r < kTrimColumns; ++r) {
        ASSERT_EQ(b["Kb"][r].size(), 6u);
        ASSERT_EQ(b["KbInt"][r].size(), 6u);
        for (int j = 0; j < kTrimCoefficients; ++j) {
            EXPECT_EQ(b["Kb"][r][j].asDouble(), chip.Kb[r][j]) << r << " " << j;
            EXPECT_EQ(b["KbInt"][r][j].asInt(), chip.KbInt[r][j]) << r << " " << j;
        }
    }
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the loop above cannot notice a lost sign.
    EXPECT_TRUE(std::signbit(b["Kb"][11][5].asDouble()));
    for (int c = 0; c < kTrimColumns; ++c) {
        EXPECT_EQ(b["Fpn_lg"][c].asDouble(), chip.Fpn_lg[c]);
        EXPECT_EQ(b["Fpn_hg"][c].asDouble(), chip.Fpn_hg[c]);
        EXPECT_EQ(b["Temp_calib"][c].asDouble(), chip.Temp_calib[c]);
        EXPECT_EQ(b["FpnLgInt"][c].asInt(), chip.FpnLgInt[c]);
        EXPECT_EQ(b["FpnHgInt"][c].asInt(), chip.FpnHgInt[c]);
    }
    EXPECT_EQ(json["chips"][0]["Temp_calib"][0].asDouble(), 1.0);
    // Chips beyond m_nChipsParsed are exported too, here with an empty name.
    EXPECT_EQ(json["chips"][3]["ChipName"].asString(), "");
}

TEST(TrimJson, EmptyStoreSaysNone) {
    const Json::Value json =
        Parse(TrimStoreJson(CTrimStore{}, "none", "Device Trim Data Not Loaded"));
    EXPECT_EQ(json["source"].asString(), "none");
    EXPECT_EQ(json["chipsParsed"].asInt(), 0);
    EXPECT_FALSE(json["eepromTrim"].asBool());
    EXPECT_TRUE(json["chips"][0]["Kb"][0][0].isDouble());
    EXPECT_TRUE(json["chips"][0]["KbInt"][0][0].isIntegral());
}

}  // namespace
}  // namespace sorvain
