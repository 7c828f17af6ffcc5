#pragma once

#include <string_view>

#include "protocol/SimulationControls.h"

namespace sorvain {

// One "KIND=N" of a simulator fault (drop=N, error=CHIP, bad-check=BLOCK, unplug-after=N) into
// the switches; false when text is none of them. Chips are numbered from 1 here.
bool AddSimFault(std::string_view text, SimFaults& faults);

}  // namespace sorvain
