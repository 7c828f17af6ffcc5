/*
 * Saves a grey image as BMP, JPEG, PNG or GIF, chosen by the path's extension. SaveImageFile finds
 * the format, clips the area to the image, encodes into memory and then hands the bytes to the
 * atomic file writer. A failure at any of these stages comes back as a status with a message fit
 * to show.
 */
#include "acquisition/ImageExport.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "acquisition/GifEncoder.h"
#include "sensor/AtomicFile.h"

namespace sorvain {

namespace {

enum class ImageFormat { Unknown, Bmp, Jpeg, Png, Gif };

std::string LowerCaseExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // tolower is undefined for negative values other than EOF, which a plain char from a non-ASCII
    // name can be, hence the unsigned char.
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

QImage ToQImage(const MemoryImage& image, ImageSize area) {
    QImage picture(area.width, area.height, QImage::Format_Grayscale8);
    for (int32_t y = 0; y < area.height; ++y) {
        // QImage pads each line to a multiple of 4 bytes, so a 10-pixel line takes 12 and the rows
        // cannot be copied as one block.
        std::memcpy(picture.scanLine(y), image.pixels.data() + static_cast<size_t>(y) * image.width,
                    static_cast<size_t>(area.width));
    }
    return picture;
}

// Encodes the image in memory; an empty text when it went well, else the encoder's reason.
std::string Encode(QByteArray& bytes, ImageFormat format, const MemoryImage& image,
                   ImageSize area) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt's image writer does not write GIF itself, so this format goes through giflib.
    if (format == ImageFormat::Gif)
        return WriteGreyGif(buffer, image, area) ? std::string()
                                                 : std::string("GIF encoding failed");
    // Unknown would come out as PNG here, but SaveImageFile returns before it gets this far.
    QImageWriter writer(&buffer, format == ImageFormat::Bmp    ? "bmp"
                                 : format == ImageFormat::Jpeg ? "jpeg"
                                                               : "png");
    return writer.write(ToQImage(image, area)) ? std::string() : writer.errorString().toStdString();
}

}  // namespace

// Matches in either case, as in "scan.TIF". FormatFor knows neither extension, so SaveImageFile
// answers such a path with UnknownType.
bool IsTiffPath(const std::filesystem::path& path) {
    const std::string extension = LowerCaseExtension(path);
    return extension == ".tif" || extension == ".tiff";
}

ImageSaveResult SaveImageFile(const std::filesystem::path& path, const MemoryImage& image,
                              ImageSize area) {
    const ImageFormat format = FormatFor(path);
    // Checked before the size, so a wrong extension is named even when there is no image. A file
    // called just ".png" has no extension for std::filesystem and ends up here as well.
    if (format == ImageFormat::Unknown) {
        const std::string extension = path.extension().string();
        const std::string what = extension.empty()
                                     ? "has no file type"
                                     : "has the unknown file type \"" + extension + "\"";
        return {ImageSaveStatus::UnknownType,
                "Image not saved: \"" + path.string() + "\" " + what +
                    ". Use BMP (.bmp), JPEG (.jpeg, .jpg), GIF (.gif) or PNG (.png)."};
    }
    // An area of 800 by 600 on a 640 by 480 image becomes 640 by 480, which also meets
    // WriteGreyGif's demand that the area fit the image.
    area.width = std::min(area.width, image.width);
    area.height = std::min(area.height, image.height);
    if (area.width <= 0 || area.height <= 0) {
        return {ImageSaveStatus::NothingToSave, "There is no image to save yet."};
    }
    // Encoded whole first, then written beside the target and renamed only after a complete
    // write, so a failure leaves neither a partial file nor a damaged earlier one, and the
    // system's own reason (a full disk) reaches the message.
    QByteArray bytes;
    std::string why = Encode(bytes, format, image, area);
    // After a failed encoding nothing is written, so an earlier file at the path stays as it was.
    if (why.empty()) {
        if (const std::error_code error = WriteFileAtomically(
                path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
            why = error.message();
    }
    if (!why.empty()) {
        return {ImageSaveStatus::WriteFailed,
                "Could not write the image file \"" + path.string() + "\": " + why + "."};
    }
    return {};
}

}  // namespace sorvain
