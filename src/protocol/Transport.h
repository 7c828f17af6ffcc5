#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "protocol/DeviceWatch.h"
#include "protocol/SimulationControls.h"

namespace sorvain {

inline constexpr uint16_t kVendorId = 0x0483;
inline constexpr uint16_t kProductId = 0x5750;
inline constexpr int kReportSize = 65;  // report id 0, then 64 bytes

struct HidInterfaceInfo {
    // A constructor rather than an aggregate, so that the strings may be left out.
    HidInterfaceInfo(std::string path = {}, uint16_t vendorId = 0, uint16_t productId = 0,
                     bool attributesReadable = true, std::string serialNumber = {},
                     std::string manufacturer = {}, std::string product = {})
        : path(std::move(path)),
          vendorId(vendorId),
          productId(productId),
          attributesReadable(attributesReadable),
          serialNumber(std::move(serialNumber)),
          manufacturer(std::move(manufacturer)),
          product(std::move(product)) {}

    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool attributesReadable = true;
    // As the system reports them; empty when it gives none.
    std::string serialNumber;
    std::string manufacturer;
    std::string product;
};

enum class ReadOutcome { Completed, TimedOut, Failed };

// The instrument end of the wire. Reports carry the report id in byte 0.
class Transport {
  public:
    virtual ~Transport() = default;
    // Present HID interfaces in system order.
    virtual std::vector<HidInterfaceInfo> Enumerate() = 0;
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Write(std::span<const uint8_t> report) = 0;
    virtual ReadOutcome Read(std::span<uint8_t> report, int timeoutMs) = 0;
    virtual uint16_t InputReportLength() const = 0;
    virtual uint16_t OutputReportLength() const = 0;
    // Ends a wait in Read at once and makes every later read and write fail, so that a program
    // that is closing never sits out a time-out. The one call that may come from another thread.
    virtual void Cancel() {}
    // True when the last Open failed because this user may not open the interface.
    virtual bool LastOpenDenied() const { return false; }
    // Starts reporting arrival and removal of HID interfaces; null when this transport cannot.
    virtual std::unique_ptr<DeviceWatch> WatchDevices(DeviceEventHandler) { return nullptr; }
    // "key: value" lines saying what answers: the real instrument, a simulation and its
    // switches, or replayed replies, so that data files tell them apart.
    virtual std::vector<std::string> Provenance() const { return {"instrument: real"}; }
    // The switches of a simulated instrument; null for any other.
    virtual SimulationControls* Controls() { return nullptr; }
};

}  // namespace sorvain
