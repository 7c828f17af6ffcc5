#include "gui/MessageBoxes.h"

#include <QGridLayout>
#include <QSpacerItem>

namespace sorvain {

int TitleWidth(const QWidget& window, const QString& title) {
    return window.fontMetrics().horizontalAdvance(title) + 160;
}

QMessageBox* MakeMessageBox(QWidget* parent, const MessageBox& box) {
    auto* qbox = new QMessageBox(parent);
    qbox->setWindowTitle(box.caption.empty() ? kApplicationTitle
                                             : QString::fromStdString(box.caption));
    qbox->setText(QString::fromStdString(box.text));
    switch (box.icon) {
        case MessageIcon::Warning:
            qbox->setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Question:
            qbox->setIcon(QMessageBox::Question);
            break;
        case MessageIcon::None:
            break;
    }
    qbox->setStandardButtons(box.buttons == MessageButtons::OkCancel
                                 ? QMessageBox::Ok | QMessageBox::Cancel
                                 : QMessageBox::Ok);
    // A message box sizes itself to its text and buttons, ignoring a minimum width; a spacer
    // across its grid holds it open for the title.
    if (auto* grid = qobject_cast<QGridLayout*>(qbox->layout()))
        grid->addItem(new QSpacerItem(TitleWidth(*qbox, qbox->windowTitle()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return qbox;
}

}  // namespace sorvain
