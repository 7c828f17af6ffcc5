#pragma once

#include <string>
#include <vector>

#include "app/UiSink.h"

namespace sorvain::python {

// The window of the module: message boxes are kept for the call that caused them, the rest is
// kept for the module to read.
class ModuleSink : public UiSink {
  public:
    void SetDeviceStatus(const std::string& text) override { deviceStatus = text; }
    void ShowMessage(const MessageBox& box) override { messages.push_back(box.text); }
    void SetIntTimeText(int, const std::string&) override {}
    void SelectBinningItem(int, int) override {}
    void SetTemperatureText(const std::string& text) override { temperatureText = text; }
    void AppendOutput(std::string_view) override {}
    void ClearOutput() override {}
    void ShowImage(const MemoryImage&, ImageSize) override {}
    void SetImageControls(const ImageControls&) override {}
    void SetCalibrationStatus(const std::string&) override {}
    void SetFirmwareText(const std::string&) override {}

    std::string deviceStatus;
    std::string temperatureText;
    std::vector<std::string> messages;
};

// The kinetic timer: the module waits out the periods itself.
class ModuleTimer : public KineticTimer {
  public:
    void StartKineticTimer(int ms) override {
        running = true;
        periodMs = ms;
    }
    void StopKineticTimer() override { running = false; }

    bool running = false;
    int periodMs = 0;
};

}  // namespace sorvain::python
