#pragma once

#include "acquisition/MemoryImage.h"

class QIODevice;

namespace sorvain {

// Writes the top-left area of the image to out as a lossless GIF: a 256-entry grey palette
// whose index equals the grey level. Returns false when encoding or writing fails.
bool WriteGreyGif(QIODevice& out, const MemoryImage& image, ImageSize area);

}  // namespace sorvain
