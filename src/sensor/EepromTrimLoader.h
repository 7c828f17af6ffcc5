#pragma once

#include <string>
#include <string_view>

#include "protocol/InstrumentCommands.h"
#include "sensor/ParamPage.h"
#include "sensor/SensorState.h"

namespace sorvain {

// Reads the trim of chip 0 and of every further installed chip from the instrument's EEPROM
// into the published trim store and returns the calibration status text: the prefix followed
// by the chip IDs of the chips whose four blocks all arrived. A chip with missing blocks keeps
// its previous trim and is left out; with no chip loaded the text says so.
std::string LoadEepromTrim(std::string_view prefix, ParamPage& page, InstrumentCommands& commands,
                           SensorState& sensor);

}  // namespace sorvain
