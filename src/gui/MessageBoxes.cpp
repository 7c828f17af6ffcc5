#include "gui/MessageBoxes.h"

namespace sorvain {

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
    return qbox;
}

}  // namespace sorvain
