/*
 * Gathers the region figures of one call while its frames finish. Begin sets the statistics and
 * the zero of time, each finished chip frame adds a line per measure, and Take moves the lines
 * out. Fits reads the statistics themselves, so it has to come before Take, which lets go of them.
 */
#include "python/RegionCollector.h"

namespace sorvain::python {

void RegionCollector::Begin(std::shared_ptr<const RegionStatistics> statistics, EventTime start) {
    m_statistics = std::move(statistics);
    m_start = start;
    m_capture = 0;
    m_lines.clear();
}

void RegionCollector::OnFrameFinished(const ChipFrameValue& frame) {
    if (!m_statistics)
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        frame.begun.monotonic - m_start.monotonic);
    for (const RegionMeasure& m : m_statistics->Latest())
        m_lines.push_back({m_capture, frame.begun.wall, elapsed.count(), frame.chip,
                           m_statistics->Set().regions[m.region].name, m});
}

std::vector<RegionFitLine> RegionCollector::Fits(const FitOptions& options) const {
    std::vector<RegionFitLine> lines;
    if (!m_statistics)
        return lines;
    for (const RegionFit& fit : FitRegions(*m_statistics, m_start.monotonic, options)) {
        const Region& region = m_statistics->Set().regions[fit.region];
        for (const FitResult& result : fit.results)
            lines.push_back({region.name, region.chip, result});
    }
    return lines;
}

std::vector<RegionLine> RegionCollector::Take() {
    std::vector<RegionLine> lines = std::move(m_lines);
    // A moved-from vector is valid but its content is unspecified, so clear() makes it surely
    // empty.
    m_lines.clear();
    m_statistics.reset();
    return lines;
}

}  // namespace sorvain::python
