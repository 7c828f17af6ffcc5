#include "protocol/hid/HidapiTransport.h"

#include <hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "protocol/hid/HotPlugMonitor.h"

namespace sorvain {
namespace {

// hidapi's strings are wide; the rest of the program speaks UTF-8.
std::string Utf8(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        const auto c = static_cast<char32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// hidraw's open() leaves its reason in errno; hidapi does not promise to keep it, so the node
// itself is asked as well.
bool AccessDenied(const std::string& path, int openError) {
    if (openError == EACCES || openError == EPERM)
        return true;
    return ::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

}  // namespace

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
        found.push_back({d->path ? d->path : "", d->vendor_id, d->product_id, d->path != nullptr,
                         Utf8(d->serial_number), Utf8(d->manufacturer_string),
                         Utf8(d->product_string)});
    hid_free_enumeration(list);
    return found;
}

bool HidapiTransport::Open(const std::string& path) {
    Close();
    errno = 0;
    m_device = hid_open_path(path.c_str());
    m_openDenied = m_device == nullptr && AccessDenied(path, errno);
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

std::unique_ptr<DeviceWatch> HidapiTransport::WatchDevices(DeviceEventHandler handler) {
    return std::make_unique<HotPlugMonitor>(std::move(handler));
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
