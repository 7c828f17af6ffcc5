#pragma once

#include "acquisition/AcquisitionState.h"
#include "protocol/ExchangeState.h"
#include "sensor/SensorState.h"

namespace sorvain {

// The one register of the program's settings and run-time values, with their starting values.
// Each layer sees the part it owns; the session owns the whole.
struct SharedState : ExchangeState, SensorState, AcquisitionState {};

}  // namespace sorvain
