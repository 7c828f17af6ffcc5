#pragma once

#include <memory>

#include "protocol/DeviceWatch.h"
#include "protocol/hid/HotPlugRules.h"

struct udev;
struct udev_monitor;

namespace sorvain {

// HID interfaces coming and going, from udev's events where a udev daemon runs, otherwise by
// looking at the hidraw device nodes every two seconds.
class HotPlugMonitor : public DeviceWatch {
  public:
    explicit HotPlugMonitor(DeviceEventHandler handler);
    ~HotPlugMonitor() override;
    HotPlugMonitor(const HotPlugMonitor&) = delete;
    HotPlugMonitor& operator=(const HotPlugMonitor&) = delete;

    int Descriptor() const override;
    void OnReadable() override;
    int PollIntervalMs() const override;
    void Poll() override;

  private:
    bool StartUdev();

    DeviceEventHandler m_handler;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<EnumerationPoller> m_poller;
};

}  // namespace sorvain
