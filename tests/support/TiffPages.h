#pragma once

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvain::test {

// One page of a TIFF file as libtiff reads it back; rows only for 16-bit pages.
struct TiffPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    std::string description;
    std::string name;          // PageName
    uint64_t stripOffset = 0;  // where its pixels lie in the file
    std::vector<std::vector<uint16_t>> rows;
    bool rowsRead = true;  // false when a scanline could not be read
};

// Every page of the file in order; none when it cannot be opened.
inline std::vector<TiffPage> TiffPages(const std::filesystem::path& path) {
    std::vector<TiffPage> pages;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return pages;
    do {
        TiffPage& page = pages.emplace_back();
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &page.bits);
        char* description = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) && description != nullptr)
            page.description = description;
        char* name = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_PAGENAME, &name) && name != nullptr)
            page.name = name;
        uint64_t* offsets = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) && offsets != nullptr)
            page.stripOffset = offsets[0];
        if (page.bits != 16)
            continue;
        for (uint32_t r = 0; r < page.height; ++r) {
            std::vector<uint16_t>& line = page.rows.emplace_back(page.width);
            page.rowsRead = page.rowsRead && TIFFReadScanline(tiff, line.data(), r) == 1;
        }
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

}  // namespace sorvain::test
