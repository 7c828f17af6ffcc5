#pragma once

#include <atomic>

#include "protocol/Transport.h"

struct hid_device_;

namespace sorvain {

// The real instrument through hidapi's hidraw backend. Every call must come from one thread.
class HidapiTransport : public Transport {
  public:
    HidapiTransport();
    ~HidapiTransport() override;
    HidapiTransport(const HidapiTransport&) = delete;
    HidapiTransport& operator=(const HidapiTransport&) = delete;

    std::vector<HidInterfaceInfo> Enumerate() override;
    bool Open(const std::string& path) override;
    void Close() override;
    bool IsOpen() const override { return m_device != nullptr; }
    bool Write(std::span<const uint8_t> report) override;
    ReadOutcome Read(std::span<uint8_t> report, int timeoutMs) override;
    uint16_t InputReportLength() const override { return kReportSize; }
    uint16_t OutputReportLength() const override { return kReportSize; }
    void Cancel() override { m_cancelled = true; }
    bool LastOpenDenied() const override { return m_openDenied; }
    // Safe to call from any thread: it does not touch hidapi.
    std::unique_ptr<DeviceWatch> WatchDevices(DeviceEventHandler handler) override;

  private:
    hid_device_* m_device = nullptr;
    std::atomic<bool> m_cancelled{false};
    bool m_openDenied = false;
};

}  // namespace sorvain
