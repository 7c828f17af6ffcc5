#pragma once

#include <cstdint>
#include <filesystem>

#include "acquisition/AcquisitionState.h"
#include "acquisition/ShownFrames.h"
#include "output/RunInfo.h"
#include "protocol/MessageSink.h"
#include "sensor/SensorState.h"

namespace sorvain {

// Saves the frames the picture shows, a TIFF page per chip that shows one, so that the file
// holds the values of the cells on screen. False when the picture shows no frame (reported) or
// the file could not be written (reported and counted in failures).
bool SaveShownFramesAsTiff(const std::filesystem::path& path, const ShownFrames& shown,
                           const SensorState& sensor, const AcquisitionState& acquisition,
                           RunInfo info, MessageSink& messages, int32_t& failures);

}  // namespace sorvain
