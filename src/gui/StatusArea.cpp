/*
 * Turns the worker's signals into one status line, a series bar and a Cancel button. The handlers
 * connected in the constructor note the chip, the series clock and the exposure's end, and Refresh
 * builds the text from them. During a series or a stop a timer also calls Refresh, so the
 * countdowns move between signals. A stop that waits for an exposure takes over the whole line
 * until it is done.
 */
#include "gui/StatusArea.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/CaptureProgress.h"
#include "gui/SessionWorker.h"

namespace sorvain {

// With a 5000 ms interval, 2000 ms frames and frame 3 of 10 begun 1000 ms ago, the next frame is
// 4000 ms away. Six more periods of 5000 ms and the last frame's 2000 ms make 36000 ms, shown as
// "next in 4.0 s, about 36 s left".
QString SeriesProgressText(const SeriesPlace& clock, qint64 nowMs) {
    const qint64 elapsed = clock.capturing ? nowMs - clock.frameBeganMs : 0;
    // A frame that outlasts its estimate is taken to end now, so the times left stop at 0 instead
    // of going negative. Between captures this is 0 and the interval alone counts.
    const qint64 thisFrame = std::max<qint64>(clock.capturing ? clock.frameMs : 0, elapsed);
    const qint64 frameEndMs = std::max<qint64>(0, clock.frameBeganMs + thisFrame - nowMs);
    QString text = clock.maxCount > 0
                       ? QString("Kinetic frame %1 of %2").arg(clock.frame).arg(clock.maxCount)
                       : QString("Kinetic frame %1").arg(clock.frame);
    const auto seconds = [](qint64 ms) { return QString::number((ms + 500) / 1000); };
    // No frame follows the last one, so what remains is the rest of this capture, if its length is
    // known.
    if (clock.maxCount > 0 && clock.frame >= clock.maxCount)
        return clock.capturing && clock.frameMs > 0
                   ? text + ", about " + seconds(frameEndMs) + " s left"
                   : text;
    // The next tick comes an interval after this frame began, or once this frame ends.
    const qint64 nextMs = std::max<qint64>(
        0, clock.frameBeganMs + std::max<qint64>(clock.intervalMs, thisFrame) - nowMs);
    text += QString(", next in %1 s").arg(nextMs / 1000.0, 0, 'f', 1);
    if (clock.maxCount > 0) {
        const qint64 period = std::max(clock.intervalMs, clock.frameMs);
        // nextMs already reaches the start of the next frame, hence the - 1; the last frame adds
        // its own length, not a whole period. The cast keeps a long series from overflowing int.
        const qint64 leftMs =
            nextMs + qint64(clock.maxCount - clock.frame - 1) * period + clock.frameMs;
        text += ", about " + seconds(leftMs) + " s left";
    }
    return text;
}

StatusArea::StatusArea(SessionWorker& worker, QWidget* parent)
    : QWidget(parent),
      m_worker(worker),
      m_text(new QLabel(this)),
      m_note(new QLabel(this)),
      m_waiting(new QLabel(this)),
      m_series(new QProgressBar(this)),
      m_cancel(new QPushButton("Cancel", this)) {
    m_text->setObjectName("progressText");
    m_waiting->setObjectName("waitingActions");
    m_series->setObjectName("seriesProgress");
    m_cancel->setObjectName("cancel");
    m_cancel->setToolTip("Drop the waiting actions and end the running capture (Esc)");
    m_series->setToolTip("Frames of the kinetic series taken so far");
    m_series->setMaximumWidth(160);
    m_note->setObjectName("seriesNote");
    m_series->hide();
    m_cancel->hide();
    m_note->hide();
    auto* row = new QHBoxLayout;
    row->addWidget(m_text);
    row->addWidget(m_series);
    row->addWidget(m_waiting);
    row->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addWidget(m_note, 0, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_worker.Cancel(); });

    m_tick.setInterval(200);
    connect(&m_tick, &QTimer::timeout, this, &StatusArea::Refresh);
    connect(&worker, &SessionWorker::pendingChanged, this, &StatusArea::ShowPending);

    // With this as the context, Qt queues signals emitted on the worker's thread, so the handlers
    // change the members on the window's thread and need no lock.
    CaptureProgress& progress = worker.Progress();
    connect(&progress, &CaptureProgress::chipRequested, this,
            [this](int chip, int chips, int intTimeMs, int frame) {
                m_chip = QString("Capturing chip %1 of %2 (integration %3 ms)")
                             .arg(chip)
                             .arg(chips)
                             .arg(intTimeMs);
                // The end is reckoned from when the request arrives here, so it is an estimate.
                m_exposure = {chip, SteadyMs() + intTimeMs};
                m_clock.frame = frame;
                // Before a capture was measured, its chips' integration times are the guess.
                if (chip == 1 && m_clock.frameMs == 0)
                    m_clock.frameMs = chips * intTimeMs;
                Refresh();
            });
    connect(&progress, &CaptureProgress::captureBegun, this, [this](qint64 startMs) {
        m_clock.capturing = true;
        m_clock.frameBeganMs = startMs;
    });
    connect(&progress, &CaptureProgress::captureFinished, this, [this](int tookMs) {
        // An empty m_chip means no chip is being exposed: the bar then counts the frame as done
        // and a stop has nothing to wait for.
        m_chip.clear();
        m_stopping = false;
        m_clock.capturing = false;
        m_clock.frameMs = tookMs;
        Refresh();
    });
    connect(&progress, &CaptureProgress::seriesOverrun, this,
            [this](int captureMs, int intervalMs) {
                m_note->setText(QString("One frame takes %1 s, longer than the series interval "
                                        "of %2 s: frames follow each other without a pause")
                                    .arg(captureMs / 1000.0, 0, 'f', 1)
                                    .arg(intervalMs / 1000.0, 0, 'f', 1));
                m_note->show();
            });
    connect(&progress, &CaptureProgress::seriesBegun, this,
            [this](qint64 startMs, int intervalMs, int maxCount) {
                m_inSeries = true;
                // Clears the length measured by an earlier capture too, as the guess at the first
                // chip is made only while frameMs is 0.
                m_clock = SeriesPlace{};
                m_clock.intervalMs = intervalMs;
                m_clock.maxCount = maxCount;
                m_clock.frame = 1;
                m_clock.frameBeganMs = startMs;
                // An endless series has maxCount 0, and a range of 0 to 0 makes the bar show busy
                // instead of a share.
                m_series->setRange(0, std::max(maxCount, 0));
                m_series->setValue(0);
                m_series->show();
                m_tick.start();
                Refresh();
            });
    // The instrument cannot cut an exposure short: the stop says what it waits for.
    connect(&worker, &SessionWorker::stopAsked, this, [this] {
        if (m_chip.isEmpty())
            return;
        m_stopping = true;
        // A single capture has no timer running, so the stop starts it to count its seconds down.
        m_tick.start();
        Refresh();
    });
    connect(&progress, &CaptureProgress::seriesFinished, this, [this](int) {
        m_inSeries = false;
        m_stopping = false;
        m_tick.stop();
        m_series->hide();
        m_note->hide();
        Refresh();
    });
}

QString StatusArea::Text() const {
    return m_text->text();
}

void StatusArea::ShowPending(int pending) {
    // The running action is one of them.
    m_pending = pending;
    // With nothing left to run there is no exposure to wait for.
    if (pending == 0)
        m_stopping = false;
    const int waiting = std::max(0, pending - 1);
    m_waiting->setText(waiting > 0 ? QString("%1 waiting").arg(waiting) : QString());
    Refresh();
}

bool StatusArea::Active() const {
    return m_pending > 0 || m_inSeries;
}

// Seconds are rounded up: 56001 ms reads 57 and 1 ms reads 1, so 0 appears only once the time is
// over.
QString StoppingText(int chip, qint64 leftMs) {
    return QString("Stopping after chip %1's exposure ends (about %2 s)")
        .arg(chip)
        .arg((std::max<qint64>(0, leftMs) + 999) / 1000);
}

void StatusArea::Refresh() {
    if (m_stopping) {
        m_text->setText(StoppingText(m_exposure.chip, m_exposure.endsMs - SteadyMs()));
        m_cancel->setVisible(Active());
        return;
    }
    // Ends the timer that a stop started outside a series; while stopping, the return above keeps
    // it running.
    if (!m_inSeries && m_tick.isActive())
        m_tick.stop();
    QStringList parts;
    if (m_inSeries) {
        parts << SeriesProgressText(m_clock, SteadyMs());
        // The running frame is not yet taken: during frame 3 the bar stands at 2, and at 3 once
        // its capture has finished.
        m_series->setValue(m_chip.isEmpty() ? m_clock.frame : m_clock.frame - 1);
    }
    if (!m_chip.isEmpty())
        parts << m_chip;
    m_text->setText(parts.join(" - "));
    m_cancel->setVisible(Active());
}

}  // namespace sorvain
