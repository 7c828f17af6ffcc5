#include "gui/DesktopPrompts.h"

#include <algorithm>
#include <memory>

#include <QDialog>
#include <QFileDialog>

#include "gui/MessageBoxes.h"

namespace sorvain {

void DesktopPrompts::Inform(QWidget* parent, const MessageBox& box) {
    QMessageBox* qbox = MakeMessageBox(parent, box);
    qbox->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to its window, but returns at once: the session goes on behind it.
    qbox->open();
}

bool DesktopPrompts::Ask(QWidget* parent, const MessageBox& box) {
    std::unique_ptr<QMessageBox> qbox(MakeMessageBox(parent, box));
    return qbox->exec() == QMessageBox::Ok;
}

QString DesktopPrompts::SavePath(QWidget* parent, const SaveRequest& request) {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    dialog.setDefaultSuffix(request.suffix);
    if (request.ownDialog)
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!m_lastFolder.isEmpty())
        dialog.setDirectory(m_lastFolder);
    // A suffix typed or chosen by filter wins; a bare name follows the chosen filter.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        const qsizetype star = f.indexOf("*.");
        dialog.setDefaultSuffix(f.mid(star + 2, f.indexOf(')') - star - 2));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    m_lastFolder = dialog.directory().absolutePath();
    return dialog.selectedFiles().constFirst();
}

bool DesktopPrompts::Run(QDialog& dialog) {
    // Wide enough that the title bar shows the whole title beside its buttons.
    const int titleWidth = dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 160;
    dialog.setMinimumWidth(std::max(dialog.minimumSizeHint().width(), titleWidth));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace sorvain
