#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorvain {

// Off-screen grey picture of all chips, one byte per pixel, rows top to bottom.
struct MemoryImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height bytes, 0 = black

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t at(int32_t x, int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Width and height of a rectangle anchored at the image's top-left corner.
struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

}  // namespace sorvain
