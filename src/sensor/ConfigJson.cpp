#include "sensor/ConfigJson.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <exception>

#include "sensor/SettingsTable.h"

namespace sorvain {
namespace {

// A JSON number or true/false; null, strings, arrays and objects cannot become a setting.
std::optional<double> NumberAt(const Json::Value& root, std::string_view key) {
    const Json::Value* member = root.find(key.data(), key.data() + key.size());
    if (member == nullptr || !(member->isNumeric() || member->isBool())) {
        return std::nullopt;
    }
    return member->asDouble();
}

}  // namespace

std::string ConfigToJsonText(const Settings& v) {
    Json::Value root(Json::objectValue);
    for (const SettingRow& row : kSettingsTable) {
        const double number = SettingNumber(row, v);
        Json::Value& member = root[std::string(row.key)];
        switch (row.kind) {
            case SettingKind::Real:
                member = number;
                break;
            case SettingKind::Integer:
                member = static_cast<Json::Int>(number);
                break;
            case SettingKind::Flag:
            case SettingKind::Gain:
                member = number != 0.0 ? 1 : 0;
                break;
        }
    }
    // The compact writer keeps members sorted, writes reals as "%.17g" plus ".0" where needed
    // and ends with one line break: exactly the file's form.
    return Json::FastWriter().write(root);
}

std::optional<Settings> MergeConfigJsonText(std::string_view text, const Settings& current,
                                            std::vector<std::string>* refused) {
    Json::Value root;
    try {
        Json::Reader reader;
        if (!reader.parse(text.data(), text.data() + text.size(), root, false)) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        // The reader throws on nesting too deep to parse.
        return std::nullopt;
    }
    if (!root.isObject()) {
        return std::nullopt;
    }

    Settings v = current;
    for (const SettingRow& row : kSettingsTable) {
        const auto number = NumberAt(root, row.key);
        if (number && !StoreSettingNumber(row, v, *number) && refused)
            refused->emplace_back(row.key);
    }
    return v;
}

}  // namespace sorvain
