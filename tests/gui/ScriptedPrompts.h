#pragma once

#include <functional>
#include <vector>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "gui/Prompts.h"

namespace sorvain::test {

// Answers the window's prompts from the test: records every box, gives the set answers and
// lets the test work a dialog before it would have been shown.
struct ScriptedPrompts : Prompts {
    std::vector<MessageBox> informed;
    std::vector<MessageBox> asked;
    bool askAnswer = true;
    QString savePath;
    int savePathAsked = 0;
    SaveRequest saveRequest;  // the last one asked
    QString openPath;
    int dialogsRun = 0;
    // Works the dialog: fills it and presses OK or Cancel. Without one the dialog is cancelled.
    std::function<void(QDialog&)> onDialog;

    void Inform(QWidget*, const MessageBox& box) override { informed.push_back(box); }
    bool Ask(QWidget*, const MessageBox& box) override {
        asked.push_back(box);
        return askAnswer;
    }
    QString SavePath(QWidget*, const SaveRequest& request) override {
        ++savePathAsked;
        saveRequest = request;
        return savePath;
    }
    QString OpenPath(QWidget*, const QString&, const QStringList&) override { return openPath; }
    bool Run(QDialog& dialog) override {
        ++dialogsRun;
        if (onDialog)
            onDialog(dialog);
        return dialog.result() == QDialog::Accepted;
    }

    std::vector<std::string> InformedTexts() const {
        std::vector<std::string> texts;
        for (const MessageBox& box : informed)
            texts.push_back(box.text);
        return texts;
    }
};

inline void Press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

}  // namespace sorvain::test
