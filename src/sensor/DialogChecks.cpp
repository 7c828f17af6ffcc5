/*
 * Checks what the user entered in the setup dialogs and returns either the accepted value or the
 * message to show. Text entries are parsed by EntryText first, so a text that is no number gets a
 * different message from a number out of range. The channel setup arrives as indexes and floats
 * instead, and its first failing check decides the message.
 */
#include "sensor/DialogChecks.h"

#include <cmath>

#include "sensor/EntryText.h"
#include "sensor/SettingsTable.h"

namespace sorvain {
namespace {

constexpr const char* kEnterNumber = "Enter a number.";
constexpr const char* kEnterInteger = "Enter an integer.";
constexpr const char* kIntegerBetween = "Enter an integer between %1 and %2.";
constexpr const char* kNumberBetween = "Enter a number between %1 and %2.";

constexpr int kIntTimeMin = 1, kIntTimeMax = 65000;
// Row 2's shown time is checked against a wider range than row 1's.
constexpr int kMapIntTime2Max = 66000;
// Highest item indexes, counted from 0.
constexpr int kMapChipMax = 3, kMapChannelMax = 7, kMapLedMax = 3;

// Both marks must be in the text, since replace throws when find returns npos.
std::string Between(std::string text, const std::string& low, const std::string& high) {
    text.replace(text.find("%1"), 2, low);
    text.replace(text.find("%2"), 2, high);
    return text;
}

std::string IntegerBetween(long long low, long long high) {
    return Between(kIntegerBetween, std::to_string(low), std::to_string(high));
}

// The check applies to the number the edit shows, not to the float behind it.
bool ShownNumberWithin(float value, double low, double high) {
    // 0.9999999f is shown as "1" and so passes a lower limit of 1; a NaN is shown as "nan", which
    // doesn't parse, and fails.
    const auto shown = ParseNumberText(FloatEditText(value));
    return shown && *shown >= low && *shown <= high;
}

Checked<int> CheckIntegerText(std::string_view text, int low, int high) {
    const auto value = ParseIntegerText(text);
    if (!value) {
        return {std::nullopt, kEnterInteger};
    }
    // Compared as long long, before the cast: 4294967297 would otherwise wrap to 1 and pass.
    if (*value < low || *value > high) {
        return {std::nullopt, IntegerBetween(low, high)};
    }
    return {static_cast<int>(*value), {}};
}

}  // namespace

std::string IntTimeEditText(float ms) {
    return FloatEditText(ms);
}

Checked<float> CheckIntTimeText(std::string_view text) {
    const auto value = ParseNumberText(text);
    if (!value) {
        return {std::nullopt, kEnterNumber};
    }
    // Only the range check uses the truncated number; the fraction stays in the result, so "2.75"
    // gives 2.75.
    const double whole = std::trunc(*value);
    if (whole < kIntTimeMin || whole > kIntTimeMax) {
        return {std::nullopt, IntegerBetween(kIntTimeMin, kIntTimeMax)};
    }
    return {static_cast<float>(*value), {}};
}

Checked<ChannelSetupEntries> CheckChannelSetup(const ChannelSetupEntries& e) {
    // Only row 1's lists are checked; row 2's lists carry no check.
    const struct {
        int value;
        int high;
    } lists[] = {
        {e.m_nChip1, kMapChipMax}, {e.m_nChannel1, kMapChannelMax}, {e.m_nLed1, kMapLedMax}};
    // A channel index of 8 stops here with "Enter an integer between 0 and 7."
    for (const auto& list : lists) {
        if (list.value < 0 || list.value > list.high) {
            return {std::nullopt, IntegerBetween(0, list.high)};
        }
    }
    if (!ShownNumberWithin(e.m_fIntTime1, kIntTimeMin, kIntTimeMax)) {
        return {std::nullopt,
                Between(kNumberBetween, FloatEditText(kIntTimeMin), FloatEditText(kIntTimeMax))};
    }
    if (!ShownNumberWithin(e.m_fIntTime2, kIntTimeMin, kMapIntTime2Max)) {
        return {std::nullopt, Between(kNumberBetween, FloatEditText(kIntTimeMin),
                                      FloatEditText(kMapIntTime2Max))};
    }
    return {e, {}};
}

Checked<int> CheckKineticInterval(std::string_view text) {
    // The limits come from the settings table by key, so the dialog keeps no copy of its own.
    return CheckIntegerText(text, SettingRange("KineTime").min, SettingRange("KineTime").max);
}

Checked<int> CheckKineticCount(std::string_view text) {
    return CheckIntegerText(text, SettingRange("KineCount").min, SettingRange("KineCount").max);
}

}  // namespace sorvain
