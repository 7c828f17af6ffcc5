#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvain {

// The tags of one 16-bit grey page of a little-endian TIFF, its pixels in one strip.
struct TiffPageTags {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stripOffset = 0;
    std::string pageName;
    std::string description;  // ImageDescription; empty: none
    // ImageJ's own metadata (the image's Info and slice labels): byte counts and bytes.
    std::vector<uint32_t> imageJCounts;
    std::string imageJData;
};

// "II", 42 and the offset of the first directory.
std::string TiffHeader(uint32_t firstDirectory);

// The directory of a page placed at offset at, its values right behind it; next is the
// following directory's offset, 0 for the last.
std::string TiffDirectory(const TiffPageTags& tags, uint32_t at, uint32_t next);

// Where in a directory written at offset at its "next directory" field lies.
uint32_t NextDirectoryField(const TiffPageTags& tags, uint32_t at);

// ImageJ's metadata blocks for the Info text and one label per slice, as its reader takes them
// from the tags 50838 (counts) and 50839 (bytes): a header naming the blocks, then each text as
// UTF-16 in the file's byte order.
void ImageJMetadata(const std::string& info, const std::vector<std::string>& labels,
                    TiffPageTags& tags);

}  // namespace sorvain
