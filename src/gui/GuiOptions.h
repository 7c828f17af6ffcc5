/*
 * Declares the window program's command line: the common options with nothing added, the parse
 * result and the usage text.
 */
#pragma once

#include <string>
#include <vector>

#include "frontend/CommonOptions.h"

namespace sorvain {

// sorvain [--simulate[=CHIPS]] [--sim-seed N] [--config FILE] [--record-replies FILE] [--help]
//         [--version]
using GuiOptions = CommonOptions;

// Look at error before using options, which may be only partly filled when it is set.
struct GuiOptionsResult {
    GuiOptions options;
    std::string error;  // set when the command line is wrong
};

GuiOptionsResult ParseGuiOptions(const std::vector<std::string>& args);

// Written by hand apart from the parser, so a change to the common options needs a matching line
// here.
inline constexpr const char* kGuiUsage =
    "usage: sorvain [--simulate[=CHIPS]] [--sim-seed N] [--config FILE] [--record-replies FILE]\n"
    "               [--help] [--version]\n"
    "  --simulate[=CHIPS]  the simulated instrument with CHIPS chips (1-4, default 4)\n"
    "  --sim-seed N        seed of the simulated instrument (default 1)\n"
    "  --config FILE       the Config.json to load and save\n"
    "  --record-replies FILE  every report the instrument sends, for --replay of sorvain-cli\n"
    "  --help              this text\n"
    "  --version           the program's name and version\n";

}  // namespace sorvain
