#pragma once

#include <QString>

#include "gui/Prompts.h"

namespace sorvain {

// The prompts as a person meets them: message boxes and the platform's file dialog.
class DesktopPrompts : public Prompts {
  public:
    void Inform(QWidget* parent, const MessageBox& box) override;
    bool Ask(QWidget* parent, const MessageBox& box) override;
    QString SavePath(QWidget* parent, const SaveRequest& request) override;
    bool Run(QDialog& dialog) override;

  private:
    QString m_lastFolder;  // a save dialog opens where the last one saved
};

}  // namespace sorvain
