#pragma once

#include <string>

#include "acquisition/ImageSink.h"
#include "protocol/MessageSink.h"
#include "sensor/ParamSink.h"

namespace sorvain {

// Everything the session shows: the window implements it on its own thread, tests record it and
// the command line prints it.
class UiSink : public MessageSink, public ParamSink, public ImageSink {
  public:
    virtual void SetCalibrationStatus(const std::string& text) = 0;
    virtual void SetFirmwareText(const std::string& text) = 0;
};

}  // namespace sorvain
