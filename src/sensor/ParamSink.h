#pragma once

#include <string>

namespace sorvain {

// What the settings logic shows on the Parameters page.
class ParamSink {
  public:
    virtual ~ParamSink() = default;
    virtual void SetIntTimeText(int channel, const std::string& text) = 0;  // channel 1..4
    virtual void SelectBinningItem(int channel, int index) = 0;
    virtual void SetTemperatureText(const std::string& text) = 0;
};

}  // namespace sorvain
