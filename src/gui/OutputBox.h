#pragma once

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

namespace sorvain {

// The read-only "Pixel Output Data" box. Rows arrive by the hundred per second: they are
// gathered and added in one append every 50 ms, and the shown text is never set again as a
// whole, which would grow with the square of its length.
class OutputBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit OutputBox(QWidget* parent);

    void Append(const QByteArray& text);
    void Clear();
    // The whole text as the program made it, line ends included.
    const QByteArray& Text() const { return m_text; }

  private:
    void Flush();
    bool AtEnd() const;
    void ScrollToEnd();

    QByteArray m_text;
    QString m_pending;
    QTimer m_flush;
    bool m_follow = true;  // the user left the view at the end
};

}  // namespace sorvain
