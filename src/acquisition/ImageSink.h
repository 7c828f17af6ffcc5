#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "acquisition/MemoryImage.h"
#include "acquisition/PictureContent.h"

namespace sorvain {

// The state of the image page's controls, for the window to show.
struct ImageControls {
    int32_t m_nGain = 0;       // 0 "Low gain", 1 "High gain"
    int32_t m_nFrameSize = 0;  // 0 "12x12 Frame", 1 "24X24 Frame"
    bool m_bPipeMode = false;
    std::array<bool, 4> chanSelected{};
    std::array<bool, 4> chanEnabled{true, true, true, true};
    int32_t m_nContrastPos = 0;
};

// What the image page shows.
class ImageSink {
  public:
    virtual ~ImageSink() = default;
    // New text at the end of the output box; the box scrolls to it.
    virtual void AppendOutput(std::string_view text) = 0;
    virtual void ClearOutput() = 0;
    // Repaint: the area of the image to copy to the screen, and what its chips' squares show.
    virtual void ShowImage(const MemoryImage& image, ImageSize area,
                           const PictureContent& content) = 0;
    virtual void SetImageControls(const ImageControls& controls) = 0;
};

// Periodic timer of the kinetic series, provided by the host of the session.
class KineticTimer {
  public:
    virtual ~KineticTimer() = default;
    virtual void StartKineticTimer(int periodMs) = 0;
    virtual void StopKineticTimer() = 0;
};

}  // namespace sorvain
