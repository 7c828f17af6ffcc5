#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "acquisition/Region.h"

namespace sorvain {

inline constexpr int kRegionsFileVersion = 1;
inline constexpr size_t kRegionsFileLimit = 1024 * 1024;

struct RegionsRead {
    std::optional<RegionSet> set;
    std::string error;  // a sentence saying what is wrong, when set is empty
};

// A regions file's text, read strictly: a member of the wrong type, one not known, a region
// outside its frame, a name used twice or more regions than a set may hold refuse it whole.
RegionsRead ParseRegionsJson(std::string_view text);

// The regions file at path (a regular file of at most kRegionsFileLimit bytes); the error
// names the file. The set's file is path.
RegionsRead LoadRegionsFile(const std::filesystem::path& path);

// The file's text for set, which ParseRegionsJson reads back as set (but for its file).
std::string RegionsJson(const RegionSet& set);

// Writes set to path atomically (a temporary file renamed over it); empty on success, else a
// sentence naming the file and the reason.
std::string SaveRegionsFile(const RegionSet& set, const std::filesystem::path& path);

}  // namespace sorvain
