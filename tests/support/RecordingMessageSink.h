/*
 * Keeps device status texts and message boxes in the order they arrive, so a test can compare the
 * whole sequence afterwards; repeated texts stay as separate entries.
 */
#pragma once

#include <string>
#include <vector>

#include "protocol/MessageSink.h"

namespace sorvain::test {

struct RecordingMessageSink : MessageSink {
    std::vector<std::string> statuses;
    std::vector<MessageBox> messages;

    void SetDeviceStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowMessage(const MessageBox& box) override { messages.push_back(box); }

    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages)
            texts.push_back(m.text);
        return texts;
    }
};

}  // namespace sorvain::test
