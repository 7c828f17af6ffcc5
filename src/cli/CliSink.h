#pragma once

#include <cstdio>
#include <string>

#include "app/UiSink.h"

namespace sorvain::cli {

// The window of the command line: message boxes go to stderr, the output text to stdout while
// the command runs, everything else is kept for the command to print.
class CliSink : public UiSink {
  public:
    void SetDeviceStatus(const std::string& text) override { deviceStatus = text; }
    void ShowMessage(const MessageBox& box) override {
        std::fprintf(stderr, "message: %s\n", box.text.c_str());
    }
    void SetIntTimeText(int, const std::string&) override {}
    void SelectBinningItem(int, int) override {}
    void SetTemperatureText(const std::string& text) override { temperatureText = text; }
    void AppendOutput(std::string_view text) override {
        if (printOutput)
            std::fwrite(text.data(), 1, text.size(), stdout);
    }
    void ClearOutput() override {}
    void ShowImage(const MemoryImage&, ImageSize) override {}
    void SetImageControls(const ImageControls& c) override { controls = c; }
    void SetCalibrationStatus(const std::string&) override {}
    void SetFirmwareText(const std::string&) override {}

    bool printOutput = false;
    std::string deviceStatus;
    std::string temperatureText;
    ImageControls controls;
};

// The kinetic timer of the command line: the runner waits out the periods itself.
class CliTimer : public KineticTimer {
  public:
    void StartKineticTimer(int ms) override {
        running = true;
        periodMs = ms;
    }
    void StopKineticTimer() override { running = false; }

    bool running = false;
    int periodMs = 0;
};

}  // namespace sorvain::cli
