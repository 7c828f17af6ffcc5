#include "output/FramesTiff.h"

#include <algorithm>

#include "acquisition/FrameAssembler.h"
#include "output/TiffOutput.h"

namespace sorvain {

bool SaveShownFramesAsTiff(const std::filesystem::path& path, const ShownFrames& shown,
                           const SensorState& sensor, const AcquisitionState& acquisition,
                           RunInfo info, MessageSink& messages, int32_t& failures) {
    const ShownChips& chips = shown.Chips();
    if (std::none_of(chips.begin(), chips.end(),
                     [](const auto& chip) { return chip.has_value(); })) {
        messages.ShowMessage(MessageBox::Plain(
            "The picture shows no frame: the last capture was cut short. Nothing was saved."));
        return false;
    }
    const int32_t before = failures;
    TiffOutput tiff(messages, failures);
    const FrameSettings settings = SettingsInForce(sensor, acquisition);
    const EventTime now = Now();
    if (!tiff.Open(OutputRun{path, false, true, std::move(info), {}, settings, now, {}, {}, {}}))
        return false;
    // The shown frames pass as one capture would, so that the pages carry what a run's do.
    tiff.OnCaptureBegun(CaptureBegun{settings.chipsInstalled});
    for (const auto& chip : chips) {
        if (!chip)
            continue;
        ChipFrameValue frame = chip->frame;
        // An average was taken at no one time: it is stamped as saved, and its page says what
        // it averages.
        if (chip->SeriesAverage())
            frame.begun = frame.finished = now;
        tiff.OnFrameBegun(FrameBegun{frame.chip, frame.width, frame.settings, frame.begun});
        if (chip->SeriesAverage())
            tiff.OnSeriesAverage(frame, chip->averagedFrames);
        else
            tiff.OnFrameFinished(frame);
    }
    tiff.Close();
    return failures == before && !tiff.Written().empty();
}

}  // namespace sorvain
