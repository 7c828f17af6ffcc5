#pragma once

#include <memory>
#include <string>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "output/OutputModule.h"
#include "output/RunFile.h"

namespace sorvain {

// The circumstances of a re-analysis of run by this program at version: the run's own
// provenance, its settings, request and start, with "analysed from FILE (SHA-256 HEX)" and
// where the run was first taken after the program line. The statistics of the regions, which the
// caller adds, are to hear each frame before the outputs do.
OutputRun AnalysisRun(const RecordedRun& run, const std::string& version,
                      std::shared_ptr<const RegionSet> regions);

// Tells listeners the frame events of run as its frames told them when it was taken: a
// series' start, each capture with each chip's frame, and a series' end with the averages and
// statistics of its complete frames.
void PlayRun(const RecordedRun& run, const std::vector<FrameListener*>& listeners);

}  // namespace sorvain
