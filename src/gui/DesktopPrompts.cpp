/*
 * Shows messages, questions and file choosers with Qt's dialogs. Inform returns at once and puts
 * boxes in a queue for their window, each box's finished signal bringing up the next; Ask, the
 * path choosers and Run block in exec until they are answered. The two path choosers share the
 * last folder used.
 */
#include "gui/DesktopPrompts.h"

#include <algorithm>
#include <memory>

#include <QDialog>
#include <QFileDialog>

#include "gui/MessageBoxes.h"

namespace sorvain {

void DesktopPrompts::Inform(QWidget* parent, const MessageBox& box) {
    // Windows that went away leave their queues behind.
    std::erase_if(m_waiting, [](const Waiting& q) { return !q.parent && !q.showing; });
    auto queue = std::find_if(m_waiting.begin(), m_waiting.end(),
                              [parent](const Waiting& q) { return q.parent == parent; });
    if (queue == m_waiting.end())
        queue = m_waiting.insert(m_waiting.end(), Waiting{parent, {}, false});
    queue->boxes.push_back(box);
    // With a box on screen this one only waits: of three sent in a row the first opens now, and
    // closing it brings up the second.
    if (!queue->showing)
        ShowNext(*queue);
}

void DesktopPrompts::ShowNext(Waiting& queue) {
    // Clearing the flag on an empty queue lets the next Inform open its box at once and lets a
    // closed window's queue be dropped.
    queue.showing = !queue.boxes.empty();
    if (!queue.showing)
        return;
    QMessageBox* qbox = MakeMessageBox(queue.parent, queue.boxes.front());
    queue.boxes.pop_front();
    qbox->setAttribute(Qt::WA_DeleteOnClose);
    // Queues are found again by window: a deque keeps its elements in place only at its ends.
    QObject::connect(qbox, &QDialog::finished, &m_context, [this, parent = queue.parent.data()] {
        for (Waiting& q : m_waiting)
            if (q.showing && q.parent == parent)
                return ShowNext(q);
    });
    // Modal to its window, but returns at once: the session goes on behind it.
    qbox->open();
}

bool DesktopPrompts::Ask(QWidget* parent, const MessageBox& box) {
    // Owned here because exec leaves the box alive; closing it any way but by OK counts as no.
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
        // For a filter such as "Text (*.txt)" star is 6 and the closing bracket 11, so 3
        // characters from 8 give txt. This relies on one pattern to a filter.
        const qsizetype star = f.indexOf("*.");
        dialog.setDefaultSuffix(f.mid(star + 2, f.indexOf(')') - star - 2));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Kept only after a choice, so cancelling leaves the folder as it was.
    m_lastFolder = dialog.directory().absolutePath();
    return dialog.selectedFiles().constFirst();
}

QString DesktopPrompts::OpenPath(QWidget* parent, const QString& title,
                                 const QStringList& filters) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!m_lastFolder.isEmpty())
        dialog.setDirectory(m_lastFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    m_lastFolder = dialog.directory().absolutePath();
    return dialog.selectedFiles().constFirst();
}

bool DesktopPrompts::Run(QDialog& dialog) {
    // Widened for the title as well as the contents, so the window title must be set before this.
    dialog.setMinimumWidth(
        std::max(dialog.minimumSizeHint().width(), TitleWidth(dialog, dialog.windowTitle())));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace sorvain
