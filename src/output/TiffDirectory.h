#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sorvain {

class PendingFile;

// The tags of one 16-bit grey page of a little-endian TIFF, its pixels in one strip.
struct TiffPageTags {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stripOffset = 0;
    std::string pageName;
    std::string description;  // ImageDescription; empty: none
    // ImageJ's own metadata (the image's Info and slice labels), laid out elsewhere in the
    // file: the offsets and sizes of its byte counts (tag 50838) and bytes (tag 50839).
    uint32_t imageJCountsAt = 0;
    uint32_t imageJCounts = 0;  // 0: no metadata
    uint32_t imageJDataAt = 0;
    uint32_t imageJDataSize = 0;
};

// "II", 42 and the offset of the first directory.
std::string TiffHeader(uint32_t firstDirectory);

// The directory of a page placed at offset at, its values right behind it; next is the
// following directory's offset, 0 for the last.
std::string TiffDirectory(const TiffPageTags& tags, uint32_t at, uint32_t next);

// A page's 16-bit little-endian pixels, row by row, values outside 0..65535 clamped.
template <typename Grid>
void TiffPixels(const Grid& values, int width, char* out) {
    for (int r = 0; r < width; ++r)
        for (int k = 0; k < width; ++k) {
            const auto v = values[static_cast<size_t>(r)][static_cast<size_t>(k)];
            const auto clamped = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
            *out++ = static_cast<char>(clamped & 0xFF);
            *out++ = static_cast<char>(clamped >> 8);
        }
}

// The text of a stack whose pages (width x width, 16 bits) lie in one block from offset 8.
struct StackText {
    uint32_t width = 0;
    uint32_t pages = 0;
    std::string description;  // the first page's ImageDescription
    // Hands the image's Info text to put, in pieces of any size.
    std::function<void(const std::function<void(std::string_view)>& put)> info;
    std::function<std::string(uint32_t page)> label;
};

// Lays out the text of a stack from offset at on: ImageJ's metadata blocks (a header naming
// them, then the Info and a label a page, UTF-16 in the file's byte order, as ImageJ's reader
// takes them from the tags 50838 and 50839), then a directory a page, each with its label as
// PageName; then points the header at the first directory. Written a megabyte at a time, so
// that the text of a long run never sits in memory whole. Returns the end of what it wrote, 0
// with error set when the file failed or the stack would not fit 32-bit offsets.
uint64_t WriteStackText(PendingFile& file, uint64_t at, const StackText& text, std::string& error);

}  // namespace sorvain
