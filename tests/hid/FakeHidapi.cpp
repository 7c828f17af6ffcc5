/*
 * Implements hidapi's C functions over an in-memory script and records how they are called. Tests
 * set the script through Edit and read the record through Recorded, while the code under test
 * calls the hid_ functions. One mutex guards the script, the record and the call counters, so the
 * two sides may run on different threads. The state outlives a single test, so Reset has to come
 * before each new scenario.
 */
#include "FakeHidapi.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <thread>

struct hid_device_ {
    std::string path;
};

namespace fakehid {
namespace {

std::mutex g_mutex;
Script g_script;
Calls g_calls;
// Counts read calls, failed ones included, to compare with readsFailFrom; g_writes does the same
// for writes.
int g_reads = 0;
int g_writes = 0;

// Allocates with malloc because hid_free_enumeration releases the strings with free. The extra
// element holds the terminator: "A100" takes five, and an empty text gives an empty string, not
// null.
wchar_t* WideCopy(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

void Reset() {
    const std::lock_guard lock(g_mutex);
    g_script = {};
    g_calls = {};
    g_reads = 0;
    g_writes = 0;
}

// The change runs with the lock held, and the mutex is not recursive, so it must not call
// Recorded, Reset or a hid_ function.
void Edit(const std::function<void(Script&)>& change) {
    const std::lock_guard lock(g_mutex);
    change(g_script);
}

Calls Recorded() {
    const std::lock_guard lock(g_mutex);
    return g_calls;
}

}  // namespace fakehid

using namespace fakehid;

extern "C" {

int hid_init(void) {
    const std::lock_guard lock(g_mutex);
    ++g_calls.inits;
    return 0;
}

int hid_exit(void) {
    const std::lock_guard lock(g_mutex);
    ++g_calls.exits;
    return 0;
}

hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    const std::lock_guard lock(g_mutex);
    ++g_calls.enumerations;
    hid_device_info* head = nullptr;
    // Points at the link to fill next, first head and then each entry's next, so the list keeps
    // the script's order without a special case for the first entry.
    hid_device_info** tail = &head;
    for (const Interface& i : g_script.interfaces) {
        // A zero id matches any value, as in hidapi; with both zero every interface is listed.
        if ((vendor_id != 0 && vendor_id != i.vendorId) ||
            (product_id != 0 && product_id != i.productId))
            continue;
        // The zeroed memory leaves next null, which ends the list if no other entry follows.
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        info->path = strdup(i.path.c_str());
        info->vendor_id = i.vendorId;
        info->product_id = i.productId;
        info->serial_number = WideCopy(i.serial);
        info->manufacturer_string = WideCopy(i.manufacturer);
        info->product_string = WideCopy(i.product);
        *tail = info;
        tail = &info->next;
    }
    return head;
}

void hid_free_enumeration(hid_device_info* devs) {
    const std::lock_guard lock(g_mutex);
    // An enumeration without matches returns null and is not counted here, so enumerations can
    // exceed freedEnumerations without a leak.
    if (devs != nullptr)
        ++g_calls.freedEnumerations;
    while (devs != nullptr) {
        // Read before the entry is freed, as devs is invalid afterwards.
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

hid_device* hid_open_path(const char* path) {
    const std::lock_guard lock(g_mutex);
    g_calls.opened.push_back(path);
    const auto it = std::find_if(g_script.interfaces.begin(), g_script.interfaces.end(),
                                 [path](const Interface& i) { return i.path == path; });
    if (it == g_script.interfaces.end() || it->open != OpenResult::Opens) {
        // Denied sets EACCES; Fails and a path not in the script both set ENOENT.
        errno = it != g_script.interfaces.end() && it->open == OpenResult::Denied ? EACCES : ENOENT;
        return nullptr;
    }
    ++g_calls.openHandles;
    return new hid_device_{path};
}

void hid_close(hid_device* dev) {
    const std::lock_guard lock(g_mutex);
    g_calls.closed.push_back(dev->path);
    --g_calls.openHandles;
    delete dev;
}

int hid_write(hid_device*, const unsigned char* data, size_t length) {
    const std::lock_guard lock(g_mutex);
    // The number is taken before the failure check: with writesFailFrom at 2, writes 0 and 1
    // succeed and the third and later ones give -1. Failed writes leave no buffer in the record.
    const int n = g_writes++;
    if (g_script.gone || (g_script.writesFailFrom >= 0 && n >= g_script.writesFailFrom))
        return -1;
    g_calls.writes.emplace_back(data, data + length);
    return static_cast<int>(length);
}

int hid_read_timeout(hid_device*, unsigned char* data, size_t length, int milliseconds) {
    {
        // The lock covers only this block, so other threads can edit the script or make calls
        // while the read waits below.
        const std::lock_guard lock(g_mutex);
        const int n = g_reads++;
        g_calls.readLengths.push_back(length);
        g_calls.readWaits.push_back(milliseconds);
        if (g_script.gone || (g_script.readsFailFrom >= 0 && n >= g_script.readsFailFrom))
            return -1;
        if (!g_script.replies.empty()) {
            const std::vector<uint8_t> reply = std::move(g_script.replies.front());
            g_script.replies.pop_front();
            // A reply longer than the buffer is cut and its rest dropped: 64 bytes read with a
            // length of 8 return 8, and the next read takes the next reply.
            const size_t count = std::min(length, reply.size());
            std::copy_n(reply.begin(), count, data);
            return static_cast<int>(count);
        }
    }
    // Nothing comes: the wait runs out as a real one would.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
    // Zero means a timeout. A negative wait is clamped to zero and returns at once instead of
    // blocking, and a reply added during the sleep is left for the next read.
    return 0;
}

const wchar_t* hid_error(hid_device*) {
    return L"fake hidapi: no such call succeeded";
}

}  // extern "C"
