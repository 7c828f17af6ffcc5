#pragma once

#include <array>

#include "sensor/TextOptions.h"

namespace sorvain {

// The options of the display properties dialog: a column flip per chip image and the text
// switches.
struct DisplayOptions {
    std::array<bool, 4> m_bVFlip{};  // chip images 1-4
    TextOptions text;

    friend bool operator==(const DisplayOptions&, const DisplayOptions&) = default;
};

}  // namespace sorvain
