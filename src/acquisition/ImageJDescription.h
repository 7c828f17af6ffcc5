#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sorvain {

// The shape of a stack of pages: frames of channels, the channel varying fastest.
struct StackShape {
    int images = 0;
    int channels = 1;
    int frames = 0;
};

// The shape of pages given as (capture, chip) in the order written: chips as channels and
// captures as frames when every capture gave the same chips in the same order, otherwise a
// plain stack of one channel.
StackShape ShapeOf(const std::vector<std::pair<int, int>>& pages);

// The first page's description as ImageJ reads it (ImageJ=, images=, channels=, frames=,
// hyperstack=), followed by "key: value" lines of metadata.
std::string ImageJDescription(const StackShape& shape, const std::vector<std::string>& metadata);

}  // namespace sorvain
