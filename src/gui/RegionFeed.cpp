#include "gui/RegionFeed.h"

namespace sorvain {

RegionFeed::RegionFeed(QObject* parent) : QObject(parent) {
    qRegisterMetaType<RegionSetPtr>();
    qRegisterMetaType<std::vector<RegionReading>>();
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
}

}  // namespace sorvain
