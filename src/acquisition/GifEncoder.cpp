/*
 * Writes a grey image through giflib to a Qt device. WriteGreyGif checks the sizes and opens the
 * encoder on WriteToDevice, PutImage sends the header, palette and pixel lines, and closing ends
 * the file.
 */
#include "acquisition/GifEncoder.h"

#include <gif_lib.h>

#include <QIODevice>
#include <vector>

namespace sorvain {

namespace {

int WriteToDevice(GifFileType* gif, const GifByteType* bytes, int length) {
    // UserData is the device given to EGifOpen. giflib takes a count other than length as a write
    // error, so a -1 from the device stops the encoding.
    auto* device = static_cast<QIODevice*>(gif->UserData);
    return static_cast<int>(device->write(reinterpret_cast<const char*>(bytes), length));
}

bool PutImage(GifFileType* gif, const MemoryImage& image, ImageSize area) {
    ColorMapObject* palette = GifMakeMapObject(256, nullptr);
    if (palette == nullptr) {
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<GifByteType>(i);
        palette->Colors[i] = GifColorType{level, level, level};
    }
    // The screen descriptor keeps its own copy of the palette.
    const bool described =
        EGifPutScreenDesc(gif, area.width, area.height, 8, 0, palette) == GIF_OK &&
        EGifPutImageDesc(gif, 0, 0, area.width, area.height, false, nullptr) == GIF_OK;
    // Freed before the result is looked at, so that a failure does not leak it.
    GifFreeMapObject(palette);
    if (!described) {
        return false;
    }
    // giflib masks the line in place, so it gets a copy rather than the image itself.
    std::vector<GifPixelType> line(static_cast<size_t>(area.width));
    for (int32_t y = 0; y < area.height; ++y) {
        // Rows lie image.width apart, not area.width: for a 100-wide area of a 640-wide image, y =
        // 2 starts at byte 1280.
        const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
        line.assign(row, row + area.width);
        if (EGifPutLine(gif, line.data(), area.width) != GIF_OK) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool WriteGreyGif(QIODevice& out, const MemoryImage& image, ImageSize area) {
    // The format stores both edges in 16 bits.
    if (area.width <= 0 || area.height <= 0 || area.width > 0xFFFF || area.height > 0xFFFF ||
        area.width > image.width || area.height > image.height) {
        return false;
    }
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToDevice, &error);
    if (gif == nullptr) {
        return false;
    }
    const bool written = PutImage(gif, image, area);
    // Closing also writes the trailer and frees the encoder, so it runs even after PutImage
    // failed, and its own failure counts.
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    return written && closed;
}

}  // namespace sorvain
