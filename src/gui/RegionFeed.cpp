#include "gui/RegionFeed.h"

namespace sorvain {

RegionFeed::RegionFeed(QObject* parent) : QObject(parent) {
    qRegisterMetaType<RegionSetPtr>();
    qRegisterMetaType<std::vector<RegionReading>>();
}

void RegionFeed::Use(RegionSetPtr set) {
    // An action that changed nothing keeps the curves and F0 going.
    if (set == m_set)
        return;
    m_set = set;
    m_statistics.reset();
    m_origin.reset();
    if (set)
        m_statistics.emplace(set);
    emit regionsChanged(set);
}

void RegionFeed::Restart() {
    m_statistics.reset();
    m_origin.reset();
    if (m_set)
        m_statistics.emplace(m_set);
    emit restarted();
}

void RegionFeed::OnSeriesBegun(const SeriesBegun& event) {
    if (m_statistics)
        m_statistics->OnSeriesBegun(event);
}

void RegionFeed::OnFrameFinished(const ChipFrameValue& frame) {
    if (!m_statistics)
        return;
    m_statistics->OnFrameFinished(frame);
    if (m_statistics->Latest().empty())
        return;
    if (!m_origin)
        m_origin = frame.begun.monotonic;
    const double seconds = std::chrono::duration<double>(frame.begun.monotonic - *m_origin).count();
    std::vector<RegionReading> readings;
    for (const RegionMeasure& m : m_statistics->Latest())
        readings.push_back({QString::fromStdString(m_statistics->Set().regions[m.region].name),
                            seconds, m.mean, m.meanMinusBackground, m.dff0});
    emit measured(readings);
}

}  // namespace sorvain
