/*
 * Describes every stored setting as one table row, so that loading, checking and reading a setting
 * need no code of their own for each key. A row pairs a key with its kind, range, load step and a
 * function that gives the address of the field in a Settings object. FindSetting gets the row, and
 * SettingNumber and StoreSettingNumber go through that address, converting between double and the
 * field's own type. The order of the rows is the load order, so a new row belongs beside the
 * others of its step.
 */
#include "sensor/SettingsTable.h"

#include <algorithm>
#include <cmath>

namespace sorvain {
namespace {

using K = SettingKind;
using L = LoadStep;

// Integration times the instrument can take, in ms: above 0, at most 65000.
constexpr double kTableIntTimeMin = 0.0, kTableIntTimeMax = 65000.0;

// The accessor is a plain function pointer, so the lambdas in the table must capture nothing. The
// array size has to change along with the rows: one row too many does not compile, while one too
// few leaves an empty row at the end whose ref is null.
constexpr SettingRow Row(std::string_view key, SettingKind kind, double min, double max,
                         LoadStep step, SettingRef (*ref)(Settings&), bool display = false) {
    return {key, kind, min, max, step, ref, display};
}

}  // namespace

// clang-format off
const std::array<SettingRow, 28> kSettingsTable = {
    Row("IntTimeCh1", K::Real, kTableIntTimeMin, kTableIntTimeMax, L::IntTimes, [](Settings& s) -> SettingRef { return &s.g_fIntTime[0]; }),
    Row("IntTimeCh2", K::Real, kTableIntTimeMin, kTableIntTimeMax, L::IntTimes, [](Settings& s) -> SettingRef { return &s.g_fIntTime[1]; }),
    Row("IntTimeCh3", K::Real, kTableIntTimeMin, kTableIntTimeMax, L::IntTimes, [](Settings& s) -> SettingRef { return &s.g_fIntTime[2]; }),
    Row("IntTimeCh4", K::Real, kTableIntTimeMin, kTableIntTimeMax, L::IntTimes, [](Settings& s) -> SettingRef { return &s.g_fIntTime[3]; }),
    Row("GainMode", K::Gain, 0, 1, L::Gain, [](Settings& s) -> SettingRef { return &s.g_bLowGain; }),
    Row("TxBin1", K::Integer, 0, 15, L::Binning, [](Settings& s) -> SettingRef { return &s.g_nTxBin[0]; }),
    Row("TxBin2", K::Integer, 0, 15, L::Binning, [](Settings& s) -> SettingRef { return &s.g_nTxBin[1]; }),
    Row("TxBin3", K::Integer, 0, 15, L::Binning, [](Settings& s) -> SettingRef { return &s.g_nTxBin[2]; }),
    Row("TxBin4", K::Integer, 0, 15, L::Binning, [](Settings& s) -> SettingRef { return &s.g_nTxBin[3]; }),
    Row("FrameSize", K::Integer, 0, 1, L::FrameSize, [](Settings& s) -> SettingRef { return &s.g_nFrameSize; }),
    Row("ChanMask1", K::Flag, 0, 1, L::Channels, [](Settings& s) -> SettingRef { return &s.g_bChanSelected[0]; }),
    Row("ChanMask2", K::Flag, 0, 1, L::Channels, [](Settings& s) -> SettingRef { return &s.g_bChanSelected[1]; }),
    Row("ChanMask3", K::Flag, 0, 1, L::Channels, [](Settings& s) -> SettingRef { return &s.g_bChanSelected[2]; }),
    Row("ChanMask4", K::Flag, 0, 1, L::Channels, [](Settings& s) -> SettingRef { return &s.g_bChanSelected[3]; }),
    Row("PipeMode", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_bPipeMode; }),
    Row("KineCount", K::Integer, 2, 5000, L::Rest, [](Settings& s) -> SettingRef { return &s.g_nKineticMaxCount; }),
    Row("KineTime", K::Integer, 1, 1000, L::Rest, [](Settings& s) -> SettingRef { return &s.g_nKineticInterval; }),
    Row("NumChipsInstalled", K::Integer, 1, 4, L::Rest, [](Settings& s) -> SettingRef { return &s.g_nChipsInstalled; }),
    Row("ContrastSliderPos", K::Integer, 0, 100, L::Rest, [](Settings& s) -> SettingRef { return &s.m_nContrastPos; }),
    Row("VFlip1", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_options.m_bVFlip[0]; }, true),
    Row("VFlip2", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_options.m_bVFlip[1]; }, true),
    Row("VFlip3", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_options.m_bVFlip[2]; }, true),
    Row("VFlip4", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_options.m_bVFlip[3]; }, true),
    Row("ShowRowNum", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_options.text.m_bShowRowNum; }, true),
    Row("ShowTimeStamp", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_options.text.m_bShowTimeStamp; }, true),
    Row("ShowCaptureSetting", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_options.text.m_bShowCaptureSetting; }, true),
    Row("ShowFrameAverage", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_options.text.m_bShowFrameAverage; }, true),
    Row("AddComma", K::Flag, 0, 1, L::Rest, [](Settings& s) -> SettingRef { return &s.m_options.text.m_bAddComma; }, true),
};
// clang-format on

const SettingRow* FindSetting(std::string_view key) {
    // Compares the keys from the top and stops at the first match; the pointer returned is into
    // the constant table, so nobody has to free it.
    const auto it = std::find_if(kSettingsTable.begin(), kSettingsTable.end(),
                                 [key](const SettingRow& row) { return row.key == key; });
    return it == kSettingsTable.end() ? nullptr : &*it;
}

double SettingNumber(const SettingRow& row, const Settings& settings) {
    // The table's accessors only hand out addresses; nothing is written here.
    const SettingRef ref = row.ref(const_cast<Settings&>(settings));
    // A float is widened exactly, not rounded to its short decimal form: 0.1f comes back as about
    // 0.100000001.
    return std::visit([](const auto* p) { return static_cast<double>(*p); }, ref);
}

bool StoreSettingNumber(const SettingRow& row, Settings& settings, double number) {
    double value = number;
    // The value is worked out in full before anything is written, so a refusal leaves the setting
    // untouched. Only a Real can be refused; the other kinds bring the number into their range.
    // For an integration time, 0 is refused and 65000 accepted, as the lower end is excluded and
    // the upper one included.
    switch (row.kind) {
        case SettingKind::Real:
            // Written as "not inside" so that a NaN is refused too.
            if (!(number > row.min && number <= row.max))
                return false;
            break;
        case SettingKind::Integer:
            // Truncating before clamping keeps the limits whole: for KineCount, 2 to 5000, 7.9 is
            // stored as 7, 1.9 becomes 1 and then 2, and 6000 becomes 5000.
            value = std::clamp(std::trunc(number), row.min, row.max);
            break;
        case SettingKind::Flag:
            // Not truncated first, unlike the gain below: 0.5 counts as on.
            value = number != 0.0 ? 1 : 0;
            break;
        case SettingKind::Gain:
            // 1 is low gain here: 1.7 truncates to 1 and gives low gain, while 0.5 and -0.5 both
            // truncate to zero and give high gain.
            value = std::trunc(number) != 0.0 ? 1 : 0;
            break;
    }
    // The pointer type held in the variant, not the kind, decides the final conversion: PipeMode
    // and ChanMask1 are both flags, but one is stored as a bool and the other as an int32_t.
    std::visit([value](auto* p) { *p = static_cast<std::remove_pointer_t<decltype(p)>>(value); },
               row.ref(settings));
    return true;
}

IntRange SettingRange(std::string_view key) {
    const SettingRow* row = FindSetting(key);
    // KineCount gives 2 to 5000, and an unknown key gives 0 to 0, which a caller cannot tell from
    // a real range by an error. For a Real row the minimum would look allowed although
    // StoreSettingNumber refuses it, so this suits the integer rows.
    return row ? IntRange{static_cast<int32_t>(row->min), static_cast<int32_t>(row->max)}
               : IntRange{0, 0};
}

}  // namespace sorvain
