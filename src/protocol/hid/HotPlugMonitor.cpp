/*
 * Watches hidraw nodes through one of two sources, chosen once in the constructor: a udev netlink
 * monitor or an EnumerationPoller. The owner waits on Descriptor and calls OnReadable for the
 * first, or calls Poll at PollIntervalMs for the second. The calls of the source not in use do
 * nothing, and both sources end in the same handler.
 */
#include "protocol/hid/HotPlugMonitor.h"

#include <libudev.h>

#include <filesystem>
#include <system_error>

namespace sorvain {
namespace {

constexpr std::chrono::milliseconds kPollPeriod{2000};

std::set<std::string> HidrawNodes() {
    // A /dev that cannot be opened gives an empty set, not an exception.
    std::set<std::string> nodes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("hidraw", 0) == 0)
            nodes.insert(name);
    }
    return nodes;
}

std::string Text(const char* s) {
    return s ? s : "";
}

}  // namespace

HotPlugMonitor::HotPlugMonitor(DeviceEventHandler handler) : m_handler(std::move(handler)) {
    // Without a daemon the netlink source stays silent, so it is only trusted when one runs.
    std::error_code ec;
    if (std::filesystem::exists("/run/udev/control", ec) && StartUdev())
        return;
    // Also reached when StartUdev fails. m_monitor is null here, so Descriptor gives -1 while
    // PollIntervalMs gives 2000.
    m_poller = std::make_unique<EnumerationPoller>(
        HidrawNodes, [] { return std::chrono::steady_clock::now(); }, kPollPeriod, m_handler);
}

HotPlugMonitor::~HotPlugMonitor() {
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool HotPlugMonitor::StartUdev() {
    m_udev = udev_new();
    if (!m_udev)
        return false;
    // The "udev" source delivers events after the daemon has run its rules, so the node's
    // permissions are already set.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor &&
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) >= 0 &&
        udev_monitor_enable_receiving(m_monitor) >= 0)
        return true;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    // Null pointers keep the destructor from releasing these twice and make Descriptor and
    // OnReadable see no monitor.
    m_monitor = nullptr;
    udev_unref(m_udev);
    m_udev = nullptr;
    return false;
}

int HotPlugMonitor::Descriptor() const {
    return m_monitor ? udev_monitor_get_fd(m_monitor) : -1;
}

void HotPlugMonitor::OnReadable() {
    if (!m_monitor)
        return;
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return;
    // The strings belong to the device, so they are copied before the unref below.
    const UdevEventProperties event{Text(udev_device_get_action(device)),
                                    Text(udev_device_get_subsystem(device)),
                                    Text(udev_device_get_devnode(device))};
    udev_device_unref(device);
    if (const auto kind = ClassifyUdevEvent(event))
        m_handler(*kind);
}

int HotPlugMonitor::PollIntervalMs() const {
    return m_poller ? static_cast<int>(m_poller->Period().count()) : 0;
}

void HotPlugMonitor::Poll() {
    if (m_poller)
        m_poller->Poll();
}

}  // namespace sorvain
