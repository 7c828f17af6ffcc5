#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sorvain {

inline constexpr uint16_t kVendorId = 0x0483;
inline constexpr uint16_t kProductId = 0x5750;
inline constexpr int kReportSize = 65;  // report id 0, then 64 bytes

struct HidInterfaceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool attributesReadable = true;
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
};

}  // namespace sorvain
