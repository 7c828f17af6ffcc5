#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvain {

// sorvain [--simulate[=CHIPS]] [--sim-seed N] [--config FILE]
struct GuiOptions {
    std::optional<int> simulateChips;  // set: the simulated instrument with that many chips
    uint32_t simSeed = 1;
    std::string configFile;  // empty: the usual place
};

struct GuiOptionsResult {
    GuiOptions options;
    std::string error;  // set when the command line is wrong
};

GuiOptionsResult ParseGuiOptions(const std::vector<std::string>& args);

inline constexpr const char* kGuiUsage =
    "usage: sorvain [--simulate[=CHIPS]] [--sim-seed N] [--config FILE]";

}  // namespace sorvain
