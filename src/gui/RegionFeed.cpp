#include "gui/RegionFeed.h"

#include <algorithm>

#include <QTimer>

namespace sorvain {
namespace {

constexpr int kFitIntervalMs = 300;
// Long series make long fits: the session spends at most a fifth of its time on them.
constexpr int kFitShare = 5;
constexpr int kMaxFitIntervalMs = 60000;

}  // namespace

RegionFeed::RegionFeed(QObject* parent) : QObject(parent), m_fitDelay(new QTimer(this)) {
    qRegisterMetaType<RegionSetPtr>();
    qRegisterMetaType<std::vector<RegionReading>>();
    qRegisterMetaType<RegionFitsReading>();
    m_fitDelay->setSingleShot(true);
    m_fitDelay->setInterval(kFitIntervalMs);
    connect(m_fitDelay, &QTimer::timeout, this, [this] {
        RegionFitsReading reading;
        if (m_fit && m_statistics) {
            const auto begun = std::chrono::steady_clock::now();
            reading.fits = m_fit();
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - begun)
                                  .count();
            m_fitDelay->setInterval(static_cast<int>(
                std::clamp<int64_t>(took * (kFitShare - 1), kFitIntervalMs, kMaxFitIntervalMs)));
            const std::vector<Region>& regions = m_statistics->Set().regions;
            for (const RegionFit& fit : reading.fits)
                if (fit.region < regions.size())
                    reading.names.push_back(QString::fromStdString(regions[fit.region].name));
            // Fits of a set the window has not heard of yet wait for the next ones.
            if (reading.names.size() != reading.fits.size())
                return;
            if (m_origin && m_statistics->Origin())
                reading.originSeconds =
                    std::chrono::duration<double>(*m_statistics->Origin() - *m_origin).count();
        }
        emit fitted(reading);
    });
}

void RegionFeed::FitWith(std::function<std::vector<RegionFit>()> fit) {
    m_fit = std::move(fit);
    if (!m_fit)
        m_fitDelay->stop();
}

void RegionFeed::Refit() {
    if (!m_fitDelay->isActive())
        m_fitDelay->start();
}

void RegionFeed::Use(RegionSetPtr set, std::shared_ptr<const RegionStatistics> statistics) {
    // An action that changed nothing keeps the curves going.
    if (statistics != m_statistics) {
        m_statistics = std::move(statistics);
        m_origin.reset();
    }
    if (set == m_set)
        return;
    m_set = set;
    emit regionsChanged(set);
    Refit();
}

void RegionFeed::Restart() {
    m_origin.reset();
    emit restarted();
}

void RegionFeed::OnSeriesBegun(const SeriesBegun&) {
    // Each series' curves start at 0 s.
    m_origin.reset();
}

void RegionFeed::OnFrameFinished(const ChipFrameValue& frame) {
    // The session measured the frame before any listener of the window heard of it.
    if (!m_statistics || m_statistics->Latest().empty())
        return;
    if (!m_origin)
        m_origin = frame.begun.monotonic;
    const double seconds = std::chrono::duration<double>(frame.begun.monotonic - *m_origin).count();
    std::vector<RegionReading> readings;
    for (const RegionMeasure& m : m_statistics->Latest())
        readings.push_back({QString::fromStdString(m_statistics->Set().regions[m.region].name),
                            seconds, m.mean, m.meanMinusBackground, m.dff0, m.f0Noise});
    emit measured(readings);
    Refit();
}

}  // namespace sorvain
