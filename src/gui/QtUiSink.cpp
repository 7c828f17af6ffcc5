/*
 * Turns each call of the session into a signal and holds no state of its own. Text is converted to
 * Qt strings, output stays raw bytes, and the picture is copied into an image that owns its
 * pixels, so receivers on another thread read nothing the caller may reuse.
 */
#include "gui/QtUiSink.h"

#include <algorithm>
#include <cstring>

namespace sorvain {
namespace {

// The size is passed on, so a zero byte inside the text does not end it.
QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void QtUiSink::SetDeviceStatus(const std::string& text) {
    emit deviceStatusChanged(ToQString(text));
}

void QtUiSink::ShowMessage(const MessageBox& box) {
    emit messageRaised(box);
}

void QtUiSink::SetIntTimeText(int channel, const std::string& text) {
    emit intTimeTextChanged(channel, ToQString(text));
}

void QtUiSink::SelectBinningItem(int channel, int index) {
    emit binningItemSelected(channel, index);
}

void QtUiSink::SetTemperatureText(const std::string& text) {
    emit temperatureTextChanged(ToQString(text));
}

void QtUiSink::AppendOutput(std::string_view text) {
    emit outputAppended(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

void QtUiSink::ClearOutput() {
    emit outputCleared();
}

void QtUiSink::ShowImage(const MemoryImage& image, ImageSize area, const PictureContent& content) {
    const int width = std::clamp(area.width, 0, image.width);
    const int height = std::clamp(area.height, 0, image.height);
    // Rows are copied one at a time because QImage pads each line to a multiple of four bytes: ten
    // pixels take twelve.
    QImage copy(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        std::memcpy(copy.scanLine(y), &image.pixels[static_cast<size_t>(y) * image.width],
                    static_cast<size_t>(width));
    emit imageShown(copy, content);
}

void QtUiSink::SetImageControls(const ImageControls& controls) {
    emit imageControlsChanged(controls);
}

void QtUiSink::SetCalibrationStatus(const std::string& text) {
    emit calibrationStatusChanged(ToQString(text));
}

void QtUiSink::SetFirmwareText(const std::string& text) {
    emit firmwareTextChanged(ToQString(text));
}

}  // namespace sorvain
