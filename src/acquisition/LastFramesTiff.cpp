#include "acquisition/LastFramesTiff.h"

#include "acquisition/FrameAssembler.h"
#include "acquisition/TiffStack.h"

namespace sorvain {

bool SaveLastFramesAsTiff(const std::filesystem::path& path, const SensorState& sensor,
                          const AcquisitionState& acquisition, RunInfo info, MessageSink& messages,
                          int32_t& failures) {
    // Before the first capture there is nothing to save.
    if (!acquisition.g_bImageReady)
        return false;
    TiffStack tiff(messages, failures);
    if (!tiff.Open(path, true, std::move(info)))
        return false;
    const FrameSettings settings = SettingsInForce(sensor, acquisition);
    const int width = FrameWidthFor(sensor.g_nFrameSize);
    const EventTime now = Now();
    // The store's frames pass as one capture would, so that the pages carry what a run's do.
    tiff.OnCaptureBegun(CaptureBegun{settings.chipsInstalled});
    for (int j = 0; j < sensor.ChipLoopCount(); ++j) {
        if (sensor.g_bChanSelected[j] == 0)
            continue;
        tiff.OnFrameBegun(FrameBegun{j + 1, width, settings, now});
        tiff.OnFrameFinished(FrameFinished{j + 1, width, acquisition.g_FrameData[j], 0, 0, true,
                                           width, settings, now});
    }
    tiff.Close();
    return !tiff.Failed();
}

}  // namespace sorvain
