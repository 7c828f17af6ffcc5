/*
 * Moves the settings between a JSON file and memory, leaving the text form to ConfigJson and the
 * disk work to ReadInputFile and WriteFileAtomically. A load merges the file over the caller's
 * current settings and returns those unchanged with every status but Loaded. Both functions report
 * failure in the returned struct.
 */
#include "sensor/ConfigFile.h"

#include <string_view>

#include "protocol/InputFile.h"
#include "sensor/AtomicFile.h"
#include "sensor/ConfigJson.h"

namespace sorvain {
ConfigLoadOutcome LoadConfigFile(const std::filesystem::path& path, const Settings& current) {
    const InputFileText file = ReadInputFile(path, kSettingsFileLimit);
    switch (file.status) {
        case InputFileStatus::Missing:
            return {ConfigLoadStatus::Missing, current, {}, {}};
        case InputFileStatus::Unreadable:
            return {ConfigLoadStatus::Invalid, current, {}, {}};
        case InputFileStatus::Refused:
            return {ConfigLoadStatus::Refused, current, {}, file.error};
        case InputFileStatus::Read:
            break;
    }
    std::string_view text = file.text;
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    // Refused keys don't fail the load: Loaded can come with a non-empty list.
    std::vector<std::string> refused;
    const auto merged = MergeConfigJsonText(text, current, &refused);
    if (!merged) {
        return {ConfigLoadStatus::Invalid, current, {}, {}};
    }
    return {ConfigLoadStatus::Loaded, *merged, std::move(refused), {}};
}

ConfigSaveOutcome SaveConfigFile(const std::filesystem::path& path, const Settings& values) {
    std::error_code error;
    // A bare file name has no folder to create; one that already exists leaves error clear.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
    }
    if (!error) {
        error = WriteFileAtomically(path, ConfigToJsonText(values));
    }
    if (error) {
        return {false,
                "Can't save the configuration file " + path.string() + ": " + error.message()};
    }
    return {true, {}};
}

}  // namespace sorvain
