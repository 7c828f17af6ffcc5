#pragma once

#include <string>

namespace sorvain {

enum class MessageIcon { None, Warning, Question };
enum class MessageButtons { Ok, OkCancel };

struct MessageBox {
    std::string text;
    std::string caption;  // empty: the application's title
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;

    // OK box with the application's title.
    static MessageBox Plain(std::string text) {
        return {std::move(text), {}, MessageIcon::None, MessageButtons::Ok};
    }
    // OK box with the program's name as caption and a warning icon.
    static MessageBox Warning(std::string text) {
        return {std::move(text), "Sorvain", MessageIcon::Warning, MessageButtons::Ok};
    }
};

// What the device link needs of the window: the device status line and message boxes.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void SetDeviceStatus(const std::string& text) = 0;
    // Never holds the caller up for a plain OK box; the answer only matters for questions.
    virtual void ShowMessage(const MessageBox& box) = 0;
};

}  // namespace sorvain
