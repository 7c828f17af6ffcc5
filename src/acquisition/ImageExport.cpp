#include "acquisition/ImageExport.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "acquisition/GifEncoder.h"

namespace sorvain {

namespace {

enum class ImageFormat { Unknown, Bmp, Jpeg, Png, Gif };

std::string LowerCaseExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return extension;
}

ImageFormat FormatFor(const std::filesystem::path& path) {
    const std::string extension = LowerCaseExtension(path);
    if (extension == ".bmp") {
        return ImageFormat::Bmp;
    }
    if (extension == ".jpeg" || extension == ".jpg") {
        return ImageFormat::Jpeg;
    }
    if (extension == ".png") {
        return ImageFormat::Png;
    }
    if (extension == ".gif") {
        return ImageFormat::Gif;
    }
    return ImageFormat::Unknown;
}

QString ToQString(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QString::fromStdString(path.native());
#endif
}

QImage ToQImage(const MemoryImage& image, ImageSize area) {
    QImage picture(area.width, area.height, QImage::Format_Grayscale8);
    for (int32_t y = 0; y < area.height; ++y) {
        std::memcpy(picture.scanLine(y), image.pixels.data() + static_cast<size_t>(y) * image.width,
                    static_cast<size_t>(area.width));
    }
    return picture;
}

// Writes the image; an empty text when it went well, else the writer's own reason.
std::string Encode(QSaveFile& file, ImageFormat format, const MemoryImage& image, ImageSize area) {
    if (format == ImageFormat::Gif)
        return WriteGreyGif(file, image, area) ? std::string() : std::string("GIF encoding failed");
    QImageWriter writer(&file, format == ImageFormat::Bmp    ? "bmp"
                               : format == ImageFormat::Jpeg ? "jpeg"
                                                             : "png");
    return writer.write(ToQImage(image, area)) ? std::string() : writer.errorString().toStdString();
}

}  // namespace

bool IsTiffPath(const std::filesystem::path& path) {
    const std::string extension = LowerCaseExtension(path);
    return extension == ".tif" || extension == ".tiff";
}

ImageSaveResult SaveImageFile(const std::filesystem::path& path, const MemoryImage& image,
                              ImageSize area) {
    const ImageFormat format = FormatFor(path);
    if (format == ImageFormat::Unknown) {
        const std::string extension = path.extension().string();
        const std::string what = extension.empty()
                                     ? "has no file type"
                                     : "has the unknown file type \"" + extension + "\"";
        return {ImageSaveStatus::UnknownType,
                "Image not saved: \"" + path.string() + "\" " + what +
                    ". Use BMP (.bmp), JPEG (.jpeg, .jpg), GIF (.gif) or PNG (.png)."};
    }
    area.width = std::min(area.width, image.width);
    area.height = std::min(area.height, image.height);
    if (area.width <= 0 || area.height <= 0) {
        return {ImageSaveStatus::NothingToSave, "There is no image to save yet."};
    }
    // The save file writes beside the target and renames only after a complete write, so a
    // failure leaves neither a partial file nor a damaged earlier one. Its commit() does not
    // notice a buffered write that fails in the final flush (a full disk): flush first.
    QSaveFile file(ToQString(path));
    std::string encodeError;
    const bool written = file.open(QIODevice::WriteOnly) &&
                         (encodeError = Encode(file, format, image, area)).empty() &&
                         file.flush() && file.error() == QFileDevice::NoError;
    if (!written || !file.commit()) {
        // The file's own error says more than the writer's echo of it.
        const std::string why =
            file.error() != QFileDevice::NoError ? file.errorString().toStdString() : encodeError;
        file.cancelWriting();
        return {ImageSaveStatus::WriteFailed,
                "Could not write the image file \"" + path.string() + "\": " + why + "."};
    }
    return {};
}

}  // namespace sorvain
