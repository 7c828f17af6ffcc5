#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A stand-in for hidapi's C functions, linked into a test in place of the system library and
// scripted by the test: the interfaces present, the replies, failures and a device that goes.
namespace fakehid {

enum class OpenResult { Opens, Fails, Denied };

struct Interface {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::wstring serial;
    std::wstring manufacturer;
    std::wstring product;
    OpenResult open = OpenResult::Opens;
};

struct Script {
    std::vector<Interface> interfaces;         // in enumeration order
    std::deque<std::vector<uint8_t>> replies;  // one a read; a read with none waits, then 0
    int readsFailFrom = -1;                    // this read (counted from 0) and later give -1
    int writesFailFrom = -1;                   // likewise for writes
    bool gone = false;                         // the device went away: reads and writes give -1
};

struct Calls {
    int inits = 0;
    int exits = 0;
    int enumerations = 0;
    int freedEnumerations = 0;
    std::vector<std::string> opened;  // every hid_open_path, also failed ones
    std::vector<std::string> closed;
    int openHandles = 0;
    std::vector<std::vector<uint8_t>> writes;  // each buffer as handed to hid_write
    std::vector<size_t> readLengths;
    std::vector<int> readWaits;  // milliseconds
};

// Forgets every script and call.
void Reset();
// Changes the script; safe while another thread is inside a fake call.
void Edit(const std::function<void(Script&)>& change);
Calls Recorded();

}  // namespace fakehid
