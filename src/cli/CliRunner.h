#pragma once

#include "cli/CliOptions.h"

namespace sorvain::cli {

// Runs one command line: start-up, actions, command, save; returns the exit status.
int Run(const Options& options);

}  // namespace sorvain::cli
