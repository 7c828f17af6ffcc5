/*
 * Signals when a hidraw device appears or goes, by one of two ways chosen in the constructor. With
 * udev, its socket wakes OnUdevEvent; otherwise a timer has Poll compare the names in /dev with
 * those of last time. Both end in the same arrived and removed signals, which do not say which
 * device it was.
 */
#include "gui/DeviceMonitor.h"

#include <libudev.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <QSocketNotifier>

namespace sorvain {
namespace {

constexpr int kPollMs = 2000;

std::set<std::string> HidrawNodes() {
    std::set<std::string> nodes;
    // If /dev cannot be opened, the error code keeps the iterator's constructor from throwing and
    // the set is empty.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("hidraw", 0) == 0)
            nodes.insert(name);
    }
    return nodes;
}

}  // namespace

DeviceMonitor::DeviceMonitor(QObject* parent) : QObject(parent) {
    // Without a daemon the netlink source stays silent, so it is only trusted when one runs.
    std::error_code ec;
    if (std::filesystem::exists("/run/udev/control", ec) && StartUdev())
        return;
    // Taken before the timer starts, so nodes already there are not reported as new.
    m_nodes = HidrawNodes();
    connect(&m_poll, &QTimer::timeout, this, &DeviceMonitor::Poll);
    m_poll.start(kPollMs);
}

DeviceMonitor::~DeviceMonitor() {
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool DeviceMonitor::StartUdev() {
    m_udev = udev_new();
    if (!m_udev)
        return false;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        // Both pointers go back to null, so the destructor does not release them again once
        // polling takes over.
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        udev_unref(m_udev);
        m_udev = nullptr;
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceMonitor::OnUdevEvent);
    return true;
}

void DeviceMonitor::OnUdevEvent() {
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return;
    const char* action = udev_device_get_action(device);
    // Other actions, such as change, emit nothing.
    if (action && std::strcmp(action, "add") == 0)
        emit arrived();
    else if (action && std::strcmp(action, "remove") == 0)
        emit removed();
    udev_device_unref(device);
}

void DeviceMonitor::Poll() {
    std::set<std::string> now = HidrawNodes();
    if (now == m_nodes)
        return;
    // From {hidraw0, hidraw1} to {hidraw1, hidraw2} both are true, and removed goes out before
    // arrived. std::includes needs sorted ranges, which std::set gives.
    const bool gone = !std::includes(now.begin(), now.end(), m_nodes.begin(), m_nodes.end());
    const bool added = !std::includes(m_nodes.begin(), m_nodes.end(), now.begin(), now.end());
    m_nodes = std::move(now);
    if (gone)
        emit removed();
    if (added)
        emit arrived();
}

}  // namespace sorvain
