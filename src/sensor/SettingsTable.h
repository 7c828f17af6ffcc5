#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "sensor/Settings.h"

namespace sorvain {

enum class SettingKind {
    Real,     // a float; a value outside the range keeps the current one and is reported
    Integer,  // truncated, then clamped into the range
    Flag,     // 0 or 1; any non-zero number is 1
    Gain,     // GainMode: truncated to an integer first, so 0.5 is high gain
};

// Config.json is applied in these steps, in this order; each step may send to the instrument.
enum class LoadStep { IntTimes, Gain, Binning, FrameSize, Channels, Rest };

using SettingRef = std::variant<float*, int32_t*, bool*>;

struct SettingRow {
    std::string_view key;  // the Config.json member, also the command line's key
    SettingKind kind;
    double min;
    double max;
    LoadStep step;
    SettingRef (*ref)(Settings&);
    bool display;  // an option of "Display Properties"
};

// Every setting, in load order.
extern const std::array<SettingRow, 28> kSettingsTable;

// The row of a key (exact spelling), or null.
const SettingRow* FindSetting(std::string_view key);

// The value of a row's setting as a number (flags as 0/1).
double SettingNumber(const SettingRow& row, const Settings& settings);

// Stores a number read for the row, converted and checked as its kind says; false when the
// value is refused and the setting keeps its current value.
bool StoreSettingNumber(const SettingRow& row, Settings& settings, double number);

// The range of an integer setting, for the lists and spin boxes that offer it.
struct IntRange {
    int32_t min;
    int32_t max;
};
IntRange SettingRange(std::string_view key);

}  // namespace sorvain
