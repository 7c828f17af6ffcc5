#pragma once

namespace sorvain {

// Switches of the pixel data text; the defaults are those of a fresh install.
struct TextOptions {
    bool m_bShowRowNum = true;
    bool m_bShowTimeStamp = true;
    bool m_bShowCaptureSetting = true;
    bool m_bShowFrameAverage = true;
    bool m_bAddComma = false;

    friend bool operator==(const TextOptions&, const TextOptions&) = default;
};

}  // namespace sorvain
