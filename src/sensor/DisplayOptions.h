#pragma once

#include <array>
#include <string_view>

#include "sensor/TextOptions.h"

namespace sorvain {

// The options of the display properties dialog: a column flip per chip image and the text
// switches.
struct DisplayOptions {
    std::array<bool, 4> m_bVFlip{};  // chip images 1-4
    TextOptions text;

    friend bool operator==(const DisplayOptions&, const DisplayOptions&) = default;
};

// The configuration key of every option, flips first.
inline constexpr std::array<std::string_view, 9> kDisplayOptionKeys = {"VFlip1",
                                                                       "VFlip2",
                                                                       "VFlip3",
                                                                       "VFlip4",
                                                                       "ShowRowNum",
                                                                       "ShowTimeStamp",
                                                                       "ShowCaptureSetting",
                                                                       "ShowFrameAverage",
                                                                       "AddComma"};

// The option stored under a configuration key (exact spelling), or null for any other key.
bool* FindDisplayOption(DisplayOptions& options, std::string_view key);
const bool* FindDisplayOption(const DisplayOptions& options, std::string_view key);

}  // namespace sorvain
