#pragma once

#include <cstdio>
#include <string_view>

#include "frontend/Headless.h"

namespace sorvain::cli {

// The window of the command line: message boxes go to stderr, the output text to stdout while
// the command runs.
class CliSink : public HeadlessSink {
  public:
    void ShowMessage(const MessageBox& box) override {
        std::fprintf(stderr, "message: %s\n", box.text.c_str());
    }
    void AppendOutput(std::string_view text) override {
        if (printOutput)
            std::fwrite(text.data(), 1, text.size(), stdout);
    }

    bool printOutput = false;
};

}  // namespace sorvain::cli
