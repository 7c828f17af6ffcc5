#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "protocol/DeviceWatch.h"

namespace sorvain {

// The properties of one udev event that decide what it means.
struct UdevEventProperties {
    std::string action;     // ACTION
    std::string subsystem;  // SUBSYSTEM
    std::string devnode;    // DEVNAME
};

// A HID interface node coming or going; every other event (the USB device, the HID bus device,
// the input devices of the same plug, a change or a bind) is ignored, so one plug is one event.
std::optional<DeviceEvent> ClassifyUdevEvent(const UdevEventProperties& event);

// Where no udev daemon sends events: compares the HID nodes present at most once a period.
class EnumerationPoller {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Enumerate = std::function<std::set<std::string>()>;

    EnumerationPoller(Enumerate enumerate, Clock clock, std::chrono::milliseconds period,
                      DeviceEventHandler handler);

    // Looks again once a period has passed since the last look; a node gone is a removal, a new
    // node an arrival, and a look that finds both reports the removal first.
    void Poll();
    std::chrono::milliseconds Period() const { return m_period; }

  private:
    Enumerate m_enumerate;
    Clock m_clock;
    std::chrono::milliseconds m_period;
    DeviceEventHandler m_handler;
    std::chrono::steady_clock::time_point m_lastLook;
    std::set<std::string> m_nodes;
};

}  // namespace sorvain
