#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sensor/Settings.h"

namespace sorvain {

// The Config.json text: one compact object, keys in byte order, reals with 17 significant
// digits, flags as 0/1, one line break at the end.
std::string ConfigToJsonText(const Settings& values);

// Takes every member of the text's object that converts into a setting and keeps the current
// value of the others; out-of-range integers are clamped, out-of-range reals keep the current
// value and their keys are added to refused. Empty when the text is not a JSON object.
std::optional<Settings> MergeConfigJsonText(std::string_view text, const Settings& current,
                                            std::vector<std::string>* refused = nullptr);

}  // namespace sorvain
