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
    QFont mono("monospace");
    mono.setStyleHint(QFont::TypeWriter);
    setFont(mono);
    m_flush.setSingleShot(true);
    m_flush.setInterval(kFlushMs);
    connect(&m_flush, &QTimer::timeout, this, &OutputBox::Flush);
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
}

void OutputBox::Flush() {
    if (m_pending.isEmpty())
        return;
    // Follow new text only while the view is at the end; scrolled up, the view stays.
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(m_pending);
    m_pending.clear();
    if (atEnd)
        bar->setValue(bar->maximum());
}

}  // namespace sorvain
