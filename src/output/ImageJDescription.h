#pragma once

#include <string>
#include <vector>

namespace sorvain {

// The shape of a stack of pages: frames of channels, the channel varying fastest.
struct StackShape {
    int images = 0;
    int channels = 1;
    int frames = 0;
};

// The first page's description as ImageJ reads it (ImageJ=, images=, channels=, frames=,
// hyperstack=, the frame interval in seconds and the value unit), followed by "key: value"
// lines of metadata for readers that show the description.
std::string ImageJDescription(const StackShape& shape, double frameIntervalS,
                              const std::vector<std::string>& metadata);

}  // namespace sorvain
