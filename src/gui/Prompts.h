#pragma once

#include <QString>

#include "protocol/MessageSink.h"

class QDialog;
class QWidget;

namespace sorvain {

// Every message box and dialog the window opens goes through here, so that tests can answer
// them without a modal loop.
class Prompts {
  public:
    virtual ~Prompts() = default;
    // An OK box that holds nobody up.
    virtual void Inform(QWidget* parent, const MessageBox& box) = 0;
    // An OK/Cancel question; true on OK.
    virtual bool Ask(QWidget* parent, const MessageBox& box) = 0;
    // Path for "Save Image"; empty when cancelled.
    virtual QString SaveImagePath(QWidget* parent) = 0;
    // Runs one of the program's dialogs; true when it was accepted.
    virtual bool Run(QDialog& dialog) = 0;
};

}  // namespace sorvain
