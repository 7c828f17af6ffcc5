#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/UiSink.h"

namespace sorvain {

// Hands everything on to the front end's sink and, while a copy is asked for, the output text
// and the message boxes to it as well: a protocol run keeps its own record of both.
class OutputTee : public UiSink {
  public:
    struct Copy {
        std::function<void(std::string_view)> output;
        std::function<void(const std::string&)> message;
    };
    explicit OutputTee(UiSink& sink) : m_sink(sink) {}
    void SetCopy(Copy copy) { m_copy = std::move(copy); }

    void SetDeviceStatus(const std::string& text) override { m_sink.SetDeviceStatus(text); }
    void ShowMessage(const MessageBox& box) override {
        if (m_copy.message)
            m_copy.message(box.text);
        m_sink.ShowMessage(box);
    }
    void SetIntTimeText(int channel, const std::string& text) override {
        m_sink.SetIntTimeText(channel, text);
    }
    void SelectBinningItem(int channel, int index) override {
        m_sink.SelectBinningItem(channel, index);
    }
    void SetTemperatureText(const std::string& text) override { m_sink.SetTemperatureText(text); }
    void AppendOutput(std::string_view text) override {
        if (m_copy.output)
            m_copy.output(text);
        m_sink.AppendOutput(text);
    }
    void ClearOutput() override { m_sink.ClearOutput(); }
    void ShowImage(const MemoryImage& image, ImageSize area,
                   const PictureContent& content) override {
        m_sink.ShowImage(image, area, content);
    }
    void SetImageControls(const ImageControls& controls) override {
        m_sink.SetImageControls(controls);
    }
    void SetCalibrationStatus(const std::string& text) override {
        m_sink.SetCalibrationStatus(text);
    }
    void SetFirmwareText(const std::string& text) override { m_sink.SetFirmwareText(text); }

  private:
    UiSink& m_sink;
    Copy m_copy;
};

}  // namespace sorvain
