#pragma once

#include <cstdint>
#include <filesystem>

#include "acquisition/AcquisitionState.h"
#include "output/RunInfo.h"
#include "protocol/MessageSink.h"
#include "sensor/SensorState.h"

namespace sorvain {

// Saves the frames of the last capture as the frame store holds them, a TIFF page per selected
// chip. False when there is no capture yet or the file could not be written; a failure is
// reported and counted in failures.
bool SaveLastFramesAsTiff(const std::filesystem::path& path, const SensorState& sensor,
                          const AcquisitionState& acquisition, RunInfo info, MessageSink& messages,
                          int32_t& failures);

}  // namespace sorvain
