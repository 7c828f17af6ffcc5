#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sensor/ConfigValues.h"

namespace sorvain {

// The Config.json text: one compact object, keys in byte order, reals with 17 significant
// digits, flags as 0/1, one line break at the end.
std::string ConfigToJsonText(const ConfigValues& values);

// Takes every member of the text's object that converts into a setting and keeps the current
// value of the others; out-of-range numbers are clamped. Empty when the text is not a JSON
// object.
std::optional<ConfigValues> MergeConfigJsonText(std::string_view text, const ConfigValues& current);

}  // namespace sorvain
