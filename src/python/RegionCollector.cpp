#include "python/RegionCollector.h"

namespace sorvain::python {

void RegionCollector::Begin(std::shared_ptr<const RegionSet> set, EventTime start) {
    m_statistics.reset();
    if (set)
        m_statistics.emplace(std::move(set));
    m_start = start;
    m_capture = 0;
    m_lines.clear();
}

void RegionCollector::OnSeriesBegun(const SeriesBegun& event) {
    if (m_statistics)
        m_statistics->OnSeriesBegun(event);
}

void RegionCollector::OnFrameFinished(const ChipFrameValue& frame) {
    if (!m_statistics)
        return;
    m_statistics->OnFrameFinished(frame);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        frame.begun.monotonic - m_start.monotonic);
    for (const RegionMeasure& m : m_statistics->Latest())
        m_lines.push_back({m_capture, frame.begun.wall, elapsed.count(), frame.chip,
                           m_statistics->Set().regions[m.region].name, m});
}

std::vector<RegionLine> RegionCollector::Take() {
    std::vector<RegionLine> lines = std::move(m_lines);
    m_lines.clear();
    m_statistics.reset();
    return lines;
}

}  // namespace sorvain::python
