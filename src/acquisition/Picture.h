#pragma once

#include <array>
#include <filesystem>
#include <functional>

#include "acquisition/AcquisitionState.h"
#include "acquisition/ChipImage.h"
#include "acquisition/FrameEvents.h"
#include "acquisition/ImageSink.h"
#include "acquisition/MemoryImage.h"
#include "protocol/MessageSink.h"
#include "sensor/SensorState.h"

namespace sorvain {

// The memory image of the chips: made once per size, drawn from the frame store when a capture
// or a series ends, shown and saved. A capture leaves black what it does not draw, as a new
// image would; a chip's cells are drawn again only where their grey changed.
class Picture : public FrameListener {
  public:
    Picture(const SensorState& sensor, AcquisitionState& acquisition, ImageSink& display,
            MessageSink& messages, std::function<int()> screenDpi);

    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnCaptureFinished(const CaptureFinished& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

    // Draws the selected chips again, for example with a new contrast, and shows them.
    void Redraw();
    // True when the file was written.
    bool Save(const std::filesystem::path& path);

    const MemoryImage& Image() const { return m_image; }
    bool Exists() const { return !m_image.empty(); }

  private:
    void DrawSelectedChips();
    void ClearUndrawnSquares();
    void Repaint();

    const SensorState& m_sensor;
    AcquisitionState& m_acq;
    ImageSink& m_display;
    MessageSink& m_messages;
    std::function<int()> m_screenDpi;
    MemoryImage m_image;
    std::array<DrawnChip, 4> m_drawn;
    // Squares the running capture has not drawn yet: black once it ends.
    std::array<bool, 4> m_undrawn{};
};

}  // namespace sorvain
