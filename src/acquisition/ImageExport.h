#pragma once

#include <filesystem>
#include <string>

#include "acquisition/MemoryImage.h"

namespace sorvain {

enum class ImageSaveStatus {
    Saved,
    NothingToSave,  // no image yet, or an empty area
    UnknownType,    // the extension names no supported format
    WriteFailed,
};

struct ImageSaveResult {
    ImageSaveStatus status = ImageSaveStatus::Saved;
    std::string message;  // for the user; empty when saved
};

// True when the extension names a TIFF (".tif" or ".tiff", in any letter case): such a file
// holds the corrected values rather than the picture.
bool IsTiffPath(const std::filesystem::path& path);

// Saves the top-left area of the image to path in the format its extension names (".bmp",
// ".jpeg" or ".jpg", ".gif", ".png", in any letter case). The file appears complete or not at
// all: an existing file is replaced only by a finished new one.
ImageSaveResult SaveImageFile(const std::filesystem::path& path, const MemoryImage& image,
                              ImageSize area);

}  // namespace sorvain
