#include "gui/StatusArea.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "gui/CaptureProgress.h"
#include "gui/SessionWorker.h"

namespace sorvain {

QString SeriesProgressText(int frame, int maxCount, int intervalMs, qint64 startMs, qint64 nowMs) {
    // Frame k starts at start + (k - 1) x interval.
    const qint64 nextMs = std::max<qint64>(0, startMs + qint64(frame) * intervalMs - nowMs);
    QString text = maxCount > 0 ? QString("Kinetic frame %1 of %2").arg(frame).arg(maxCount)
                                : QString("Kinetic frame %1").arg(frame);
    if (maxCount > 0 && frame >= maxCount)
        return text;
    text += QString(", next in %1 s").arg(nextMs / 1000.0, 0, 'f', 1);
    if (maxCount > 0) {
        const qint64 leftMs = nextMs + qint64(maxCount - frame - 1) * intervalMs;
        text += QString(", about %1 s left").arg((leftMs + 500) / 1000);
    }
    return text;
}

StatusArea::StatusArea(SessionWorker& worker, QWidget* parent)
    : QWidget(parent),
      m_worker(worker),
      m_text(new QLabel(this)),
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
    m_series->hide();
    m_cancel->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    layout->addWidget(m_series);
    layout->addWidget(m_waiting);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_worker.Cancel(); });

    m_tick.setInterval(200);
    connect(&m_tick, &QTimer::timeout, this, &StatusArea::Refresh);
    connect(&worker, &SessionWorker::pendingChanged, this, &StatusArea::ShowPending);

    CaptureProgress& progress = worker.Progress();
    connect(&progress, &CaptureProgress::chipRequested, this,
            [this](int chip, int chips, int intTimeMs, int frame) {
                m_chip = QString("Capturing chip %1 of %2 (integration %3 ms)")
                             .arg(chip)
                             .arg(chips)
                             .arg(intTimeMs);
                m_frame = frame;
                Refresh();
            });
    connect(&progress, &CaptureProgress::captureFinished, this, [this] {
        m_chip.clear();
        Refresh();
    });
    connect(&progress, &CaptureProgress::seriesBegun, this,
            [this](qint64 startMs, int intervalMs, int maxCount) {
                m_inSeries = true;
                m_seriesStartMs = startMs;
                m_intervalMs = intervalMs;
                m_maxCount = maxCount;
                m_frame = 1;
                m_series->setRange(0, std::max(maxCount, 0));
                m_series->setValue(0);
                m_series->show();
                m_tick.start();
                Refresh();
            });
    connect(&progress, &CaptureProgress::seriesFinished, this, [this](int) {
        m_inSeries = false;
        m_tick.stop();
        m_series->hide();
        Refresh();
    });
}

QString StatusArea::Text() const {
    return m_text->text();
}

void StatusArea::ShowPending(int pending) {
    // The running action is one of them.
    m_pending = pending;
    const int waiting = std::max(0, pending - 1);
    m_waiting->setText(waiting > 0 ? QString("%1 waiting").arg(waiting) : QString());
    Refresh();
}

bool StatusArea::Active() const {
    return m_pending > 0 || m_inSeries;
}

void StatusArea::Refresh() {
    QStringList parts;
    if (m_inSeries) {
        parts << SeriesProgressText(m_frame, m_maxCount, m_intervalMs, m_seriesStartMs, SteadyMs());
        m_series->setValue(m_chip.isEmpty() ? m_frame : m_frame - 1);
    }
    if (!m_chip.isEmpty())
        parts << m_chip;
    m_text->setText(parts.join(" - "));
    m_cancel->setVisible(Active());
}

}  // namespace sorvain
