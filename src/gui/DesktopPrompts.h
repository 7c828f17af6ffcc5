#pragma once

#include <deque>

#include <QObject>
#include <QPointer>
#include <QString>

#include "gui/Prompts.h"

namespace sorvain {

// The prompts as a person meets them: message boxes and the platform's file dialog.
class DesktopPrompts : public Prompts {
  public:
    void Inform(QWidget* parent, const MessageBox& box) override;
    bool Ask(QWidget* parent, const MessageBox& box) override;
    QString SavePath(QWidget* parent, const SaveRequest& request) override;
    QString OpenPath(QWidget* parent, const QString& title, const QStringList& filters) override;
    bool Run(QDialog& dialog) override;

  private:
    // One box at a time for each window: the rest wait and show, in turn, when it is closed,
    // rather than stacking exactly on top of each other.
    struct Waiting {
        QPointer<QWidget> parent;
        std::deque<MessageBox> boxes;
        bool showing = false;
    };
    void ShowNext(Waiting& queue);

    QString m_lastFolder;  // a file dialog opens where the last one saved or opened
    std::deque<Waiting> m_waiting;
    QObject m_context;  // ends the boxes' callbacks with the prompts
};

}  // namespace sorvain
