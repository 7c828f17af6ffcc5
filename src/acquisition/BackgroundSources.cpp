#include "acquisition/BackgroundSources.h"

namespace sorvain {
namespace {

RegionBackground Described(const FrameSettings& settings, int chip, int width, int frames,
                           const char* source, const std::string& time) {
    RegionBackground bg;
    bg.frameSize = width;
    bg.source = source;
    bg.frames = frames;
    bg.time = time;
    bg.intTimeMs = settings.intTime[static_cast<size_t>(chip - 1)];
    bg.lowGain = settings.lowGain != 0;
    bg.binning = settings.binning[static_cast<size_t>(chip - 1)];
    return bg;
}

}  // namespace

void BackgroundSources::OnFrameFinished(const ChipFrameValue& frame) {
    if (frame.complete)
        m_last[static_cast<size_t>(frame.chip - 1)] = frame;
}

void BackgroundSources::OnSeriesFinished(const SeriesFinished& event) {
    m_series = event.statistics;
    // The series' last frames carry its settings.
    for (size_t i = 0; i < m_last.size(); ++i)
        if (m_last[i])
            m_seriesSettings[i] = m_last[i]->settings;
}

std::optional<RegionBackground> BackgroundSources::LastFrame(int chip,
                                                             const std::string& time) const {
    const auto& frame = m_last[static_cast<size_t>(chip - 1)];
    if (!frame)
        return std::nullopt;
    RegionBackground bg = Described(frame->settings, chip, frame->width, 1, "last frame", time);
    for (int r = 0; r < frame->width; ++r)
        for (int c = 0; c < frame->width; ++c)
            bg.values.push_back(frame->values[r][c]);
    return bg;
}

std::optional<RegionBackground> BackgroundSources::SeriesAverage(int chip,
                                                                 const std::string& time) const {
    const SeriesStatistics::Chip& c = m_series.Of(chip);
    if (c.frames == 0)
        return std::nullopt;
    RegionBackground bg = Described(m_seriesSettings[static_cast<size_t>(chip - 1)], chip, c.width,
                                    c.frames, "series average", time);
    for (const SeriesStatistics::Moments& m : c.pixels)
        bg.values.push_back(m.mean);
    return bg;
}

}  // namespace sorvain
