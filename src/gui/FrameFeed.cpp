#include "gui/FrameFeed.h"

#include <algorithm>

namespace sorvain {

FrameFeed::FrameFeed(QObject* parent) : QObject(parent) {
    qRegisterMetaType<ChipValues>();
}

void FrameFeed::OnCaptureBegun(const CaptureBegun&) {
    emit captureBegun();
}

void FrameFeed::OnFrameBegun(const FrameBegun& event) {
    m_building = ChipValues{};
    m_building.chip = event.chip;
    m_building.chips = event.settings.chipsInstalled;
    m_building.width = std::clamp(event.width, 1, 24);
}

void FrameFeed::OnRow(const RowEvent& event) {
    if (event.chip != m_building.chip || event.row < 0 || event.row >= m_building.width)
        return;
    const size_t n = std::min<size_t>(static_cast<size_t>(m_building.width), event.values.size());
    for (size_t c = 0; c < n; ++c) {
        m_building.values[event.row][c] = event.values[c];
        if (c < event.codes.size())
            m_building.codes[event.row][c] = event.codes[c];
        if (2 * c + 1 < event.raw.size())
            m_building.raw[event.row][c] = event.raw[2 * c + 1] * 256 + event.raw[2 * c];
    }
}

void FrameFeed::OnFrameFinished(const FrameFinished& event) {
    m_building.chip = event.chip;
    m_building.complete = event.complete;
    m_building.average = event.average;
    m_building.seconds =
        std::chrono::duration<double>(event.time.monotonic.time_since_epoch()).count();
    emit frameFinished(m_building);
}

}  // namespace sorvain
