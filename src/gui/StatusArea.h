#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sorvain {

class SessionWorker;

// Where a running series is, on the steady clock in milliseconds.
struct SeriesPlace {
    int intervalMs = 0;
    int maxCount = 0;  // 0: no end
    int frame = 0;     // the running or last capture, from 1
    bool capturing = false;
    qint64 frameBeganMs = 0;
    // How long one capture takes: the last one measured, or an estimate before the first ends.
    int frameMs = 0;
};

// "Kinetic frame 3 of 10, next in 0.8 s, about 12 s left" at nowMs. A capture longer than the
// interval delays the next one, so the estimate runs on whichever of the two is longer, to the
// end of the last frame.
QString SeriesProgressText(const SeriesPlace& clock, qint64 nowMs);

// "Stopping after chip 1's exposure ends (about 57 s)", leftMs before it ends.
QString StoppingText(int chip, qint64 leftMs);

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
    QLabel* m_note;  // a lasting condition of the running series, on a line of its own
    QLabel* m_waiting;
    QProgressBar* m_series;
    QPushButton* m_cancel;
    QTimer m_tick;  // counts the next frame down
    QString m_chip;
    bool m_inSeries = false;
    SeriesPlace m_clock;
    int m_pending = 0;
    // The chip asked for last and when its exposure ends, on the steady clock.
    struct {
        int chip = 0;
        qint64 endsMs = 0;
    } m_exposure;
    bool m_stopping = false;  // a stop or cancel waits for that exposure
};

}  // namespace sorvain
