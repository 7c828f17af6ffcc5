#pragma once

#include <string>
#include <vector>

#include "cli/CliOptions.h"

namespace sorvain::cli {

// analyse FILE: the run a data file keeps, through the outputs asked for, without an
// instrument; returns the exit status.
int AnalyseCommand(const Options& options);

// The "command: ..." line's text of a replies recording made by this command line: each
// argument in double quotes, a quote or backslash in it escaped with a backslash.
std::string RecordedCommand(const std::vector<std::string>& args);

}  // namespace sorvain::cli
