#include "output/FramesTiff.h"

#include "acquisition/FrameAssembler.h"
#include "output/TiffOutput.h"

namespace sorvain {

bool SaveLastFramesAsTiff(const std::filesystem::path& path, const SensorState& sensor,
                          const AcquisitionState& acquisition, RunInfo info, MessageSink& messages,
                          int32_t& failures) {
    // Before the first capture there is nothing to save.
    if (!acquisition.g_bImageReady)
        return false;
    const int32_t before = failures;
    TiffOutput tiff(messages, failures);
    const FrameSettings settings = SettingsInForce(sensor, acquisition);
    const EventTime now = Now();
    if (!tiff.Open(OutputRun{path, false, true, std::move(info), {}, settings, now, {}, {}, {}}))
        return false;
    // The store's frames pass as one capture would, so that the pages carry what a run's do.
    const int width = FrameWidthFor(sensor.g_nFrameSize);
    tiff.OnCaptureBegun(CaptureBegun{settings.chipsInstalled});
    for (int j = 0; j < sensor.ChipLoopCount(); ++j) {
        if (sensor.g_bChanSelected[j] == 0)
            continue;
        ChipFrameValue frame;
        frame.chip = j + 1;
        frame.width = frame.rows = width;
        frame.complete = true;
        frame.settings = settings;
        frame.begun = frame.finished = now;
        for (int r = 0; r < width; ++r)
            for (int k = 0; k < width; ++k)
                frame.values[r][k] = acquisition.g_FrameData[j][r][k];
        tiff.OnFrameBegun(FrameBegun{frame.chip, width, settings, now});
        tiff.OnFrameFinished(frame);
    }
    tiff.Close();
    return failures == before && !tiff.Written().empty();
}

}  // namespace sorvain
