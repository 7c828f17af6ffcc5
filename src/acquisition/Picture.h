#pragma once

#include <array>
#include <filesystem>
#include <functional>

#include "acquisition/AcquisitionState.h"
#include "acquisition/ChipImage.h"
#include "acquisition/FrameEvents.h"
#include "acquisition/ImageSink.h"
#include "acquisition/MemoryImage.h"
#include "acquisition/ShownFrames.h"
#include "protocol/MessageSink.h"
#include "sensor/SensorState.h"

namespace sorvain {

// The memory image of the chips: made once per size, drawn from what the picture shows when a
// capture or a series ends, shown and saved. Squares of chips that show nothing are black, as in
// a new image; a chip's cells are drawn again only where their grey changed. Listens after the
// frames it shows.
class Picture : public FrameListener {
  public:
    Picture(const SensorState& sensor, AcquisitionState& acquisition, const ShownFrames& shown,
            ImageSink& display, MessageSink& messages, std::function<int()> screenDpi);

    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnCaptureFinished(const CaptureFinished& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

    // Draws the shown frames again, for example with a new contrast, and shows them.
    void Redraw();
    // True when the file was written.
    bool Save(const std::filesystem::path& path);

    const MemoryImage& Image() const { return m_image; }
    bool Exists() const { return !m_image.empty(); }
    // A capture has ended with every chip answered, from whichever source: the picture is shown.
    bool Ready() const { return m_ready; }

  private:
    void Draw();
    void Repaint();
    ChipGrid Grid() const;

    const SensorState& m_sensor;
    AcquisitionState& m_acq;
    const ShownFrames& m_shown;
    ImageSink& m_display;
    MessageSink& m_messages;
    std::function<int()> m_screenDpi;
    MemoryImage m_image;
    std::array<DrawnChip, 4> m_drawn;
    bool m_ready = false;
    // Of the capture the image was made for, so that a run read back is laid out as it was taken.
    int m_chipsInstalled = 1;
};

}  // namespace sorvain
