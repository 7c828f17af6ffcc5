#pragma once

#include "cli/CliOptions.h"

namespace sorvain::cli {

// analyse FILE: the run a data file keeps, through the outputs asked for, without an
// instrument; returns the exit status.
int AnalyseCommand(const Options& options);

}  // namespace sorvain::cli
