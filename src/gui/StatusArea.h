#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sorvain {

class SessionWorker;

// The status bar's lasting part: what runs and how far it is, a series' progress bar, how many
// actions wait, and "Cancel" while anything waits or runs.
class StatusArea : public QWidget {
    Q_OBJECT
  public:
    StatusArea(SessionWorker& worker, QWidget* parent);

    QString Text() const;
    // Something waits or runs, so a cancel has something to end.
    bool Active() const;

  private:
    void ShowPending(int pending);
    void Refresh();

    SessionWorker& m_worker;
    QLabel* m_text;
    QLabel* m_waiting;
    QProgressBar* m_series;
    QPushButton* m_cancel;
    QTimer m_tick;  // counts the next frame down
    QString m_chip;
    bool m_inSeries = false;
    qint64 m_seriesStartMs = 0;
    int m_intervalMs = 0;
    int m_maxCount = 0;
    int m_frame = 0;
    int m_pending = 0;
};

// "Kinetic frame 3 of 10, next in 0.8 s, about 12 s left" for frame of maxCount (0: no end),
// at nowMs on the clock the series started at startMs.
QString SeriesProgressText(int frame, int maxCount, int intervalMs, qint64 startMs, qint64 nowMs);

}  // namespace sorvain
