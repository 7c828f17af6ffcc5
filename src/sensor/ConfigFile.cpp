#include "sensor/ConfigFile.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <optional>

#include "sensor/AtomicFile.h"
#include "sensor/ConfigJson.h"

namespace sorvain {
namespace {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    try {
        return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    } catch (const std::exception&) {
        // The stream buffer throws on a read error, for example when the path is a folder.
        return std::nullopt;
    }
}

}  // namespace

ConfigLoadOutcome LoadConfigFile(const std::filesystem::path& path, const Settings& current) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return {ConfigLoadStatus::Missing, current, {}};
    }
    const auto text = ReadWholeFile(path);
    if (!text) {
        return {ConfigLoadStatus::Invalid, current, {}};
    }
    std::vector<std::string> refused;
    const auto merged = MergeConfigJsonText(*text, current, &refused);
    if (!merged) {
        return {ConfigLoadStatus::Invalid, current, {}};
    }
    return {ConfigLoadStatus::Loaded, *merged, std::move(refused)};
}

ConfigSaveOutcome SaveConfigFile(const std::filesystem::path& path, const Settings& values) {
    std::error_code error;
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
