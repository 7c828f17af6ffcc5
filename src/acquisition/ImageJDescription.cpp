/*
 * Recognises a regular captures-by-chips stack in a list of pages and writes its shape as the
 * lines ImageJ reads.
 */
#include "acquisition/ImageJDescription.h"

namespace sorvain {

StackShape ShapeOf(const std::vector<std::pair<int, int>>& pages) {
    const int images = static_cast<int>(pages.size());
    StackShape plain{images, 1, images};
    if (pages.empty())
        return plain;
    // The first page always matches itself, so channels is at least 1 and the divisions below
    // cannot be by zero.
    size_t channels = 0;
    while (channels < pages.size() && pages[channels].first == pages.front().first)
        ++channels;
    if (pages.size() % channels != 0)
        return plain;
    // Captures 1, 1, 2, 2 with chips 1, 3, 1, 3 give 2 channels and 2 frames; captures 1, 2, 2 of
    // one chip stay plain, since the third page starts no new capture.
    for (size_t i = channels; i < pages.size(); ++i) {
        const bool sameCapture = pages[i].first == pages[i - i % channels].first;
        const bool newCapture = i % channels != 0 || pages[i].first != pages[i - 1].first;
        if (!sameCapture || !newCapture || pages[i].second != pages[i % channels].second)
            return plain;
    }
    return {images, static_cast<int>(channels), images / static_cast<int>(channels)};
}

std::string ImageJDescription(const StackShape& shape, const std::vector<std::string>& metadata) {
    std::string out = "ImageJ=1.11a\n";
    out += "images=" + std::to_string(shape.images) + "\n";
    if (shape.channels > 1)
        out += "channels=" + std::to_string(shape.channels) + "\n";
    if (shape.frames > 1)
        out += "frames=" + std::to_string(shape.frames) + "\n";
    if (shape.channels > 1 && shape.frames > 1)
        out += "hyperstack=true\n";
    out += "mode=grayscale\n";
    out += "loop=false\n";
    for (const std::string& line : metadata)
        out += line + "\n";
    return out;
}

}  // namespace sorvain
