#pragma once

#include <functional>

namespace sorvain {

enum class DeviceEvent { Arrival, Removal };
using DeviceEventHandler = std::function<void(DeviceEvent)>;

// Reports HID interfaces coming and going. A front end waits for the descriptor to become
// readable and then calls OnReadable, or calls Poll every PollIntervalMs; the handler runs inside
// those calls. A simulated instrument calls it from the thread that plugs or unplugs it.
class DeviceWatch {
  public:
    virtual ~DeviceWatch() = default;
    // A descriptor to wait on, or -1.
    virtual int Descriptor() const { return -1; }
    virtual void OnReadable() {}
    // 0 when nothing needs polling.
    virtual int PollIntervalMs() const { return 0; }
    virtual void Poll() {}
};

}  // namespace sorvain
