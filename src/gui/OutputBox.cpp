#include "gui/OutputBox.h"

#include <QScrollBar>
#include <QTextCursor>

namespace sorvain {

namespace {
constexpr int kFlushMs = 50;
}

OutputBox::OutputBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    // Read-only: Tab moves on instead of being typed.
    setTabChangesFocus(true);
    QFont mono("monospace");
    mono.setStyleHint(QFont::TypeWriter);
    setFont(mono);
    m_flush.setSingleShot(true);
    m_flush.setInterval(kFlushMs);
    connect(&m_flush, &QTimer::timeout, this, &OutputBox::Flush);
    // Only what the user sees counts: a hidden box's scroll range is not kept up to date.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (isVisible())
            m_follow = AtEnd();
    });
}

bool OutputBox::AtEnd() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void OutputBox::ScrollToEnd() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void OutputBox::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    // Text that came while another tab was in front is laid out only now.
    if (m_follow)
        QTimer::singleShot(0, this, [this] {
            if (m_follow)
                ScrollToEnd();
        });
}

void OutputBox::Append(const QByteArray& text) {
    m_text += text;
    // The box breaks lines at \n; a bare \r would show as a stray character.
    m_pending += QString::fromLatin1(text).remove(QLatin1Char('\r'));
    if (!m_flush.isActive())
        m_flush.start();
}

void OutputBox::Clear() {
    m_flush.stop();
    m_text.clear();
    m_pending.clear();
    clear();
    m_follow = true;
}

void OutputBox::Flush() {
    if (m_pending.isEmpty())
        return;
    // Follow new text only while the view is at the end; scrolled up, the view stays.
    if (isVisible())
        m_follow = AtEnd();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(m_pending);
    m_pending.clear();
    if (m_follow)
        ScrollToEnd();
}

}  // namespace sorvain
