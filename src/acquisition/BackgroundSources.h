#pragma once

#include <array>
#include <optional>
#include <string>

#include "acquisition/FrameEvents.h"
#include "acquisition/Region.h"
#include "acquisition/SeriesStatistics.h"

namespace sorvain {

// What a chip's background can be taken from: its last complete frame, or the mean of the
// complete frames of the last finished series.
class BackgroundSources : public FrameListener {
  public:
    void OnFrameFinished(const ChipFrameValue& frame) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

    // Nothing when the chip has no such frames. time: when the background is taken.
    std::optional<RegionBackground> LastFrame(int chip, const std::string& time) const;
    std::optional<RegionBackground> SeriesAverage(int chip, const std::string& time) const;

  private:
    std::array<std::optional<ChipFrameValue>, 4> m_last;
    SeriesStatistics m_series;
    std::array<FrameSettings, 4> m_seriesSettings{};
};

}  // namespace sorvain
