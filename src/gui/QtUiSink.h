/*
 * Declares the bridge from the session's UiSink calls to Qt signals, one signal for each call.
 * Receivers connect to the signals, and the caller needs no knowledge of the window or its thread.
 * The structures sent along are made known to Qt's meta-type system first, as a queued connection
 * stores copies of the arguments until the receiver's event loop takes them.
 */
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include "app/SessionSnapshot.h"
#include "app/UiSink.h"

// The macro has to stand outside any namespace and needs types that can be default-constructed and
// copied.
Q_DECLARE_METATYPE(sorvain::MessageBox)
Q_DECLARE_METATYPE(sorvain::ImageControls)
Q_DECLARE_METATYPE(sorvain::SessionSnapshot)
Q_DECLARE_METATYPE(sorvain::PictureContent)

namespace sorvain {

// The session's window, seen from the worker thread: every call becomes a signal that the
// window receives queued on its own thread, carrying copies, never the worker's buffers.
class QtUiSink : public QObject, public UiSink {
    Q_OBJECT
  public:
    using QObject::QObject;

    void SetDeviceStatus(const std::string& text) override;
    void ShowMessage(const MessageBox& box) override;
    void SetIntTimeText(int channel, const std::string& text) override;
    void SelectBinningItem(int channel, int index) override;
    void SetTemperatureText(const std::string& text) override;
    void AppendOutput(std::string_view text) override;
    void ClearOutput() override;
    void ShowImage(const MemoryImage& image, ImageSize area,
                   const PictureContent& content) override;
    void SetImageControls(const ImageControls& controls) override;
    void SetCalibrationStatus(const std::string& text) override;
    void SetFirmwareText(const std::string& text) override;

  signals:
    void deviceStatusChanged(const QString& text);
    void messageRaised(const sorvain::MessageBox& box);
    void intTimeTextChanged(int channel, const QString& text);
    void binningItemSelected(int channel, int index);
    void temperatureTextChanged(const QString& text);
    void outputAppended(const QByteArray& text);
    void outputCleared();
    // QImage shares its pixels between copies, so queueing a picture does not copy it again.
    void imageShown(const QImage& image, const sorvain::PictureContent& content);
    void imageControlsChanged(const sorvain::ImageControls& controls);
    void calibrationStatusChanged(const QString& text);
    void firmwareTextChanged(const QString& text);
};

}  // namespace sorvain
