#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocol/ExchangeState.h"
#include "protocol/Transport.h"

namespace sorvain::test {

// An instrument end with plain public fields: tests set what it answers and read what it saw.
struct FakeTransport : Transport {
    std::vector<HidInterfaceInfo> interfaces{{"hid-0", kVendorId, kProductId, true}};
    std::deque<Packet> replies;  // answered in order
    // Called for every frame written; what it returns is queued after the replies above.
    std::function<std::vector<Packet>(const Packet& frame)> responder;
    ReadOutcome whenEmpty = ReadOutcome::TimedOut;
    bool failWrites = false;
    bool failOpen = false;
    uint16_t inputLength = kReportSize;
    std::vector<Packet> written;      // bytes 1..64 of every report written
    std::vector<std::string> opened;  // paths in open order
    std::vector<int> readTimeouts;
    int closes = 0;
    bool open = false;

    std::vector<HidInterfaceInfo> Enumerate() override { return interfaces; }
    bool Open(const std::string& path) override {
        opened.push_back(path);
        open = !failOpen;
        return open;
    }
    void Close() override {
        ++closes;
        open = false;
    }
    bool IsOpen() const override { return open; }
    bool Write(std::span<const uint8_t> report) override {
        if (failWrites)
            return false;
        Packet p{};
        std::copy_n(report.begin() + 1, std::min<size_t>(64, report.size() - 1), p.begin());
        written.push_back(p);
        if (responder)
            for (const Packet& reply : responder(p))
                replies.push_back(reply);
        return true;
    }
    ReadOutcome Read(std::span<uint8_t> report, int timeoutMs) override {
        readTimeouts.push_back(timeoutMs);
        if (replies.empty())
            return whenEmpty;
        std::copy_n(replies.front().begin(), std::min<size_t>(64, report.size() - 1),
                    report.begin() + 1);
        replies.pop_front();
        return ReadOutcome::Completed;
    }
    uint16_t InputReportLength() const override { return inputLength; }
    uint16_t OutputReportLength() const override { return kReportSize; }
};

}  // namespace sorvain::test
