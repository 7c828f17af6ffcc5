#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sensor/Settings.h"

namespace sorvain {

// Shown by the caller when the load finds no file.
inline constexpr const char* kConfigMissingText = "Can't find the configuration json file";

enum class ConfigLoadStatus {
    Loaded,   // values holds the file's settings merged into the current ones
    Missing,  // no file: the caller shows kConfigMissingText; values are the current ones
    Invalid,  // unreadable, not JSON or not an object: silent; values are the current ones
    Refused,  // not a regular file or too large: the caller shows error; values are the current
              // ones
};

struct ConfigLoadOutcome {
    ConfigLoadStatus status;
    Settings values;
    std::vector<std::string> refused;  // keys whose values were refused; the current value stays
    std::string error;                 // when Refused
};

// A leading UTF-8 byte order mark, as some editors write, is skipped.
ConfigLoadOutcome LoadConfigFile(const std::filesystem::path& path, const Settings& current);

struct ConfigSaveOutcome {
    bool saved;
    std::string error;  // when not saved: a message for the user, naming the file
};

// Writes the settings atomically, creating the file's folder when it does not exist yet.
ConfigSaveOutcome SaveConfigFile(const std::filesystem::path& path, const Settings& values);

}  // namespace sorvain
