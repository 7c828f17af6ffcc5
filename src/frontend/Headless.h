#pragma once

#include <string>

#include "app/UiSink.h"

namespace sorvain {

// What a front end without a window keeps of the session's screen: the device status and the
// temperature text. The picture, the page's controls and the other texts have nowhere to show;
// messages and the output text are each front end's own.
class HeadlessSink : public UiSink {
  public:
    void SetDeviceStatus(const std::string& text) override { deviceStatus = text; }
    void SetIntTimeText(int, const std::string&) override {}
    void SelectBinningItem(int, int) override {}
    void SetTemperatureText(const std::string& text) override { temperatureText = text; }
    void ClearOutput() override {}
    void ShowImage(const MemoryImage&, ImageSize, const PictureContent&) override {}
    void SetImageControls(const ImageControls&) override {}
    void SetCalibrationStatus(const std::string&) override {}
    void SetFirmwareText(const std::string&) override {}

    std::string deviceStatus;
    std::string temperatureText;
};

// The kinetic timer of a front end that waits out the periods itself.
class WaitedTimer : public KineticTimer {
  public:
    void StartKineticTimer(int ms) override {
        running = true;
        periodMs = ms;
    }
    void StopKineticTimer() override { running = false; }

    bool running = false;
    int periodMs = 0;
};

}  // namespace sorvain
