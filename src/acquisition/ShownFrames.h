#pragma once

#include <array>
#include <optional>

#include "acquisition/FrameEvents.h"
#include "acquisition/PictureContent.h"

namespace sorvain {

// The one holder of what the picture shows. A capture shows the frames it took once it ends
// with every chip answered; one cut short shows nothing, as the picture it drew nothing into.
// A series ends showing each chip's average over its complete frames (nothing for a chip with
// none). The picture, "Save Image", the backgrounds and the window all read it.
class ShownFrames : public FrameListener {
  public:
    const ShownChips& Chips() const { return m_shown; }
    const std::optional<ShownChip>& Chip(int chip) const {
        return m_shown[static_cast<size_t>(chip - 1)];
    }
    // The chip's frame of the last capture that ended with every chip answered, shown or, after
    // a series, under its average.
    const std::optional<ShownChip>& LastFrame(int chip) const {
        return m_last[static_cast<size_t>(chip - 1)];
    }
    // The chip's average of the last series that gave it a complete frame, shown or not.
    const std::optional<ShownChip>& LastSeriesAverage(int chip) const {
        return m_series[static_cast<size_t>(chip - 1)];
    }

    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;
    void OnCaptureFinished(const CaptureFinished& event) override;
    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  private:
    ShownChips m_shown;
    ShownChips m_taking;  // the frames of the capture that runs
    ShownChips m_last;
    ShownChips m_series;
    std::array<std::optional<FrameSettings>, 4> m_seriesSettings;  // of each chip's last frame
};

}  // namespace sorvain
