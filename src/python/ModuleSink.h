#pragma once

#include <string>
#include <vector>

#include "frontend/Headless.h"

namespace sorvain::python {

// The window of the module: message boxes are kept for the call that caused them.
class ModuleSink : public HeadlessSink {
  public:
    void ShowMessage(const MessageBox& box) override { messages.push_back(box.text); }
    void AppendOutput(std::string_view) override {}

    std::vector<std::string> messages;
};

}  // namespace sorvain::python
