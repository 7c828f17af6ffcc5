#include "protocol/hid/HidapiTransport.h"

#include <hidapi.h>

#include <algorithm>

namespace sorvain {

HidapiTransport::HidapiTransport() {
    hid_init();
}

HidapiTransport::~HidapiTransport() {
    Close();
    hid_exit();
}

std::vector<HidInterfaceInfo> HidapiTransport::Enumerate() {
    std::vector<HidInterfaceInfo> found;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* d = list; d != nullptr; d = d->next)
        found.push_back({d->path ? d->path : "", d->vendor_id, d->product_id, d->path != nullptr});
    hid_free_enumeration(list);
    return found;
}

bool HidapiTransport::Open(const std::string& path) {
    Close();
    m_device = hid_open_path(path.c_str());
    return m_device != nullptr;
}

void HidapiTransport::Close() {
    if (m_device != nullptr)
        hid_close(m_device);
    m_device = nullptr;
}

bool HidapiTransport::Write(std::span<const uint8_t> report) {
    if (m_device == nullptr || m_cancelled)
        return false;
    return hid_write(m_device, report.data(), report.size()) == static_cast<int>(report.size());
}

ReadOutcome HidapiTransport::Read(std::span<uint8_t> report, int timeoutMs) {
    if (m_device == nullptr || m_cancelled || report.size() < 2)
        return ReadOutcome::Failed;
    // The instrument has no report ids: hidapi hands back the 64 reply bytes alone, so they go
    // behind a zero to keep the input report's layout.
    std::fill(report.begin(), report.end(), 0);
    // Wait in short slices so that a cancel ends the wait at once.
    constexpr int kSliceMs = 100;
    for (int waited = 0; waited < timeoutMs || timeoutMs == 0; waited += kSliceMs) {
        const int slice = timeoutMs == 0 ? 0 : std::min(kSliceMs, timeoutMs - waited);
        const int n = hid_read_timeout(m_device, report.data() + 1, report.size() - 1, slice);
        if (n > 0)
            return ReadOutcome::Completed;
        if (n < 0 || m_cancelled)
            return ReadOutcome::Failed;
        if (timeoutMs == 0)
            break;
    }
    return ReadOutcome::TimedOut;
}

}  // namespace sorvain
