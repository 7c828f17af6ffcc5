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
    // Where the user leaves the view decides: at the end it follows new text, scrolled up it
    // stays. A hidden box's range is not the one it will show with, so it decides nothing.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (isVisible())
            m_follow = AtEnd();
    });
    // The end moves without new text too: the horizontal bar appears under a wide row, the box
    // is resized or shown again after another tab. The box sets its own view after the range,
    // so a following view moves to the new end once that is done.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_follow)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_follow)
                        ScrollToEnd();
                },
                Qt::QueuedConnection);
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
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(m_pending);
    m_pending.clear();
    if (m_follow)
        ScrollToEnd();
}

}  // namespace sorvain
