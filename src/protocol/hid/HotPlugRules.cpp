/*
 * Turns signs of HID nodes into arrivals and removals in two separate ways: ClassifyUdevEvent
 * judges a single udev event without state, and EnumerationPoller compares the nodes of two looks.
 */
#include "protocol/hid/HotPlugRules.h"

#include <algorithm>

namespace sorvain {

std::optional<DeviceEvent> ClassifyUdevEvent(const UdevEventProperties& event) {
    if (event.subsystem != "hidraw" || event.devnode.empty())
        return std::nullopt;
    if (event.action == "add")
        return DeviceEvent::Arrival;
    if (event.action == "remove")
        return DeviceEvent::Removal;
    return std::nullopt;
}

// Nodes already present become the baseline and are not reported. m_clock and m_enumerate must
// stay declared before m_lastLook and m_nodes, whose initialisers call them.
EnumerationPoller::EnumerationPoller(Enumerate enumerate, Clock clock,
                                     std::chrono::milliseconds period, DeviceEventHandler handler)
    : m_enumerate(std::move(enumerate)),
      m_clock(std::move(clock)),
      m_period(period),
      m_handler(std::move(handler)),
      m_lastLook(m_clock()),
      m_nodes(m_enumerate()) {}

void EnumerationPoller::Poll() {
    const auto now = m_clock();
    if (now - m_lastLook < m_period)
        return;
    m_lastLook = now;
    std::set<std::string> nodes = m_enumerate();
    // From {hidraw0, hidraw1} to {hidraw1, hidraw2} neither set includes the other, so both flags
    // are set.
    const bool gone = !std::includes(nodes.begin(), nodes.end(), m_nodes.begin(), m_nodes.end());
    const bool added = !std::includes(m_nodes.begin(), m_nodes.end(), nodes.begin(), nodes.end());
    m_nodes = std::move(nodes);
    if (gone)
        m_handler(DeviceEvent::Removal);
    if (added)
        m_handler(DeviceEvent::Arrival);
}

}  // namespace sorvain
