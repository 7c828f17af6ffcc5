/*
 * Replays a recorded run to frame listeners, so that a re-analysis passes through the same events
 * as a measurement. AnalysisRun prepares the circumstances the outputs record, and PlayRun then
 * tells the events capture by capture. For a series, FinishSeries works out the closing averages
 * and statistics anew from the recorded frames. Everything runs synchronously in the caller's
 * thread, one event at a time.
 */
#include "output/RunPlayback.h"

#include <algorithm>

namespace sorvain {

OutputRun AnalysisRun(const RecordedRun& run, const std::string& version,
                      std::shared_ptr<const RegionSet> regions) {
    OutputRun out;
    out.series = run.series;
    out.info = run.info;
    out.info.version = version;
    // The newest step comes first: the file just read, then what that file said of its own origin.
    // A file without origin lines was taken live, so its program and version are noted here, read
    // from run because out already carries the new version.
    out.info.origin = {"analysed from " + run.path.string() + " (SHA-256 " + run.sha256 + ")"};
    if (run.info.origin.empty())
        out.info.origin.push_back("original program: " + run.info.program + " " + run.info.version);
    else
        out.info.origin.insert(out.info.origin.end(), run.info.origin.begin(),
                               run.info.origin.end());
    out.request = run.request;
    out.settings = run.settings;
    out.start = run.start;
    out.regions = std::move(regions);
    return out;
}

namespace {

template <typename Event, typename Handler>
void Tell(const std::vector<FrameListener*>& listeners, const Event& event, Handler handler) {
    // Each listener hears an event in list order before the next event is told, so a listener
    // whose results another one reads must stand before it in the list.
    for (FrameListener* listener : listeners)
        (listener->*handler)(event);
}

// The series' end as the assembler tells it: each chip's integer per-pixel averages over its
// complete frames, their average, and the statistics.
void FinishSeries(const RecordedRun& run, const std::vector<FrameListener*>& listeners) {
    // The last frame decides the width; frames of another width are left out of the sums below,
    // since their pixels do not match. Without frames the run's settings give it.
    const int width = run.frames.empty() ? FrameWidthFor(run.settings.frameSizeRadio)
                                         : run.frames.back().value.width;
    const int chips = run.settings.chipsInstalled;
    std::array<std::array<std::array<int64_t, kFrameColumns>, kFrameColumns>, 4> sums{};
    std::array<int64_t, 4> complete{};
    SeriesStatistics statistics;
    for (const RecordedFrame& f : run.frames) {
        const ChipFrameValue& v = f.value;
        if (!v.complete || v.width != width)
            continue;
        const auto j = static_cast<size_t>(v.chip - 1);
        for (size_t r = 0; r < static_cast<size_t>(width); ++r)
            for (size_t k = 0; k < static_cast<size_t>(width); ++k)
                sums[j][r][k] += v.values[r][k];
        ++complete[j];
        statistics.Add(v);
    }
    auto averages = std::make_unique<std::array<PixelGrid<int32_t>, 4>>();
    SeriesFinished event{chips, width, run.captures, *averages, {}, statistics};
    for (size_t j = 0; j < static_cast<size_t>(chips); ++j) {
        // A chip without a complete frame has sums of zero; dividing by 1 gives it averages of 0
        // instead of a division by zero.
        const int64_t n = std::max<int64_t>(complete[j], 1);
        int64_t sum = 0;
        for (size_t r = 0; r < static_cast<size_t>(width); ++r) {
            for (size_t k = 0; k < static_cast<size_t>(width); ++k) {
                // Integer division drops the fraction: a sum of 7 over 2 frames gives 3.
                const auto a = static_cast<int32_t>(sums[j][r][k] / n);
                (*averages)[j][r][k] = a;
                sum += a;
            }
        }
        // Taken from the averages already cut to integers, so the fraction is dropped twice:
        // pixels of 3, 3, 4 and 4 sum to 14 and give 3.
        event.frameAverages[j] = sum / (width * width);
    }
    Tell(listeners, event, &FrameListener::OnSeriesFinished);
}

}  // namespace

void PlayRun(const RecordedRun& run, const std::vector<FrameListener*>& listeners) {
    if (run.series)
        Tell(listeners,
             SeriesBegun{run.request.intervalMs.value_or(0), run.request.count.value_or(0),
                         run.start},
             &FrameListener::OnSeriesBegun);
    // One iterator passes over the frames once, so they must stand in ascending order of capture.
    // A frame out of order would stop it there, and the frames behind it would not be told.
    auto next = run.frames.begin();
    for (int capture = 1; capture <= run.captures; ++capture) {
        Tell(listeners, CaptureBegun{run.settings.chipsInstalled}, &FrameListener::OnCaptureBegun);
        // Stays true for a capture that has no frames; such a capture is still begun and finished.
        bool allComplete = true;
        for (; next != run.frames.end() && next->capture == capture; ++next) {
            const ChipFrameValue& v = next->value;
            // The integration time and settings come from the frame itself and not from the run,
            // so a change during the run is told again where it happened.
            Tell(listeners,
                 ChipRequested{v.chip, run.settings.chipsInstalled,
                               v.settings.intTime[static_cast<size_t>(v.chip - 1)]},
                 &FrameListener::OnChipRequested);
            Tell(listeners, FrameBegun{v.chip, v.width, v.settings, v.begun},
                 &FrameListener::OnFrameBegun);
            Tell(listeners, v, &FrameListener::OnFrameFinished);
            allComplete = allComplete && v.complete;
        }
        Tell(listeners, CaptureFinished{allComplete}, &FrameListener::OnCaptureFinished);
    }
    if (run.series)
        FinishSeries(run, listeners);
}

}  // namespace sorvain
