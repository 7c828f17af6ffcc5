/*
 * Loads the trim chip by chip, storing and decoding a chip's blocks only once all have arrived.
 */
#include "sensor/EepromTrimLoader.h"

#include <algorithm>
#include <vector>

#include "calibration/TrimStatus.h"

namespace sorvain {

std::string LoadEepromTrim(std::string_view prefix, ParamPage& page, InstrumentCommands& commands,
                           SensorState& sensor) {
    std::vector<std::string> loaded;
    CTrimStore* store = sensor.g_pTrimStore;
    const int chips = std::max(1, sensor.ChipLoopCount());  // chip 0 is always read
    for (int k = 0; store != nullptr && k < chips; ++k) {
        // Without the reset, blocks that arrived for the previous chip could count for this one.
        page.ResetEepromArrivals();
        commands.ReadEepromTrim(k);
        if (!page.AllEepromBlocksArrived()) continue;
        store->StoreEepromBlocks(k, sensor.g_EepromBlocks);
        // After the loop this holds the ID of the last chip loaded.
        sensor.g_strChipId = store->DecodeEepromImage(k);
        loaded.push_back(sensor.g_strChipId);
    }
    return EepromTrimStatusText(prefix, loaded);
}

}  // namespace sorvain
