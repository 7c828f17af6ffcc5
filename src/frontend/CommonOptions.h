#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvain {

// The options both programs take, with the same spellings and the same texts for mistakes.
struct CommonOptions {
    std::optional<int> simulateChips;  // set: the simulated instrument with that many chips
    uint32_t simSeed = 1;
    std::string configFile;         // empty: the usual place
    std::string recordRepliesFile;  // every input report read, as a replay file; empty: none
    bool help = false;              // print the usage on stdout and exit 0
    bool version = false;           // print the program name and version and exit 0
};

// text as a whole decimal number from low to high; nothing when it is not one.
std::optional<long long> IntegerIn(std::string_view text, long long low, long long high);

enum class OptionTaken { No, Yes, Wrong };

// Takes args[i] (and its value, advancing i) when it is one of the common options. On Wrong,
// error holds the text to show.
OptionTaken TakeCommonOption(const std::vector<std::string>& args, size_t& i, CommonOptions& o,
                             std::string& error);

// "PROGRAM VERSION".
std::string VersionText(const std::string& program);

}  // namespace sorvain
