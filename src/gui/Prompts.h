#pragma once

#include <QString>
#include <QStringList>

#include "protocol/MessageSink.h"

class QDialog;
class QWidget;

namespace sorvain {

// What a save dialog asks for.
struct SaveRequest {
    QString title;
    QStringList filters;     // "Name (*.ext)"; the first is chosen at first
    QString suffix;          // added to a name typed without one
    bool ownDialog = false;  // the program's own dialog, the same on every desktop
};

// Every message box and dialog the window opens goes through here, so that tests can answer
// them without a modal loop.
class Prompts {
  public:
    virtual ~Prompts() = default;
    // An OK box that holds nobody up.
    virtual void Inform(QWidget* parent, const MessageBox& box) = 0;
    // An OK/Cancel question; true on OK.
    virtual bool Ask(QWidget* parent, const MessageBox& box) = 0;
    // The path to save to; empty when cancelled.
    virtual QString SavePath(QWidget* parent, const SaveRequest& request) = 0;
    // The existing file to open; empty when cancelled.
    virtual QString OpenPath(QWidget* parent, const QString& title, const QStringList& filters) = 0;
    // Runs one of the program's dialogs; true when it was accepted.
    virtual bool Run(QDialog& dialog) = 0;
};

}  // namespace sorvain
