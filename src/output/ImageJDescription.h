#pragma once

#include <string>

namespace sorvain {

// The shape of a stack of pages: frames of channels, the channel varying fastest.
struct StackShape {
    int images = 0;
    int channels = 1;
    int frames = 0;
};

// The first page's description as ImageJ reads it (ImageJ=, images=, channels=, frames=,
// hyperstack=, the frame interval in seconds and the value unit) and nothing else: ImageJ
// parses it as Java properties, where a backslash starts an escape, and other readers take
// every "key=value" line in it for ImageJ's. The run's circumstances go in the Info.
std::string ImageJDescription(const StackShape& shape, double frameIntervalS);

}  // namespace sorvain
