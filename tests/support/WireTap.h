/*
 * Sits between a caller and another Transport, forwarding each call and returning the inner result
 * unchanged. Both callbacks are optional and run after the inner call has returned, on the
 * caller's thread, so a slow callback delays the exchange.
 */
#pragma once

#include <algorithm>
#include <functional>

#include "protocol/ExchangeState.h"
#include "protocol/Transport.h"

namespace sorvain::test {

// Passes everything through to another transport and shows the test each report on the wire:
// every frame written and every reply read whole, as bytes 1..64.
struct WireTap : Transport {
    explicit WireTap(Transport& inner) : inner(inner) {}

    // Held by reference, not owned: the inner transport must outlive the tap.
    Transport& inner;
    std::function<void(const Packet& frame)> onWrite;
    std::function<void(const Packet& reply)> onRead;

    std::vector<HidInterfaceInfo> Enumerate() override { return inner.Enumerate(); }
    bool Open(const std::string& path) override { return inner.Open(path); }
    void Close() override { inner.Close(); }
    bool IsOpen() const override { return inner.IsOpen(); }
    bool Write(std::span<const uint8_t> report) override {
        const bool written = inner.Write(report);
        // A failed write is not shown. With a FakeTransport inside, the responder's replies are
        // already queued when this runs.
        if (written && onWrite)
            onWrite(Bytes(report));
        return written;
    }
    ReadOutcome Read(std::span<uint8_t> report, int timeoutMs) override {
        const ReadOutcome outcome = inner.Read(report, timeoutMs);
        if (outcome == ReadOutcome::Completed && onRead)
            onRead(Bytes(report));
        return outcome;
    }
    uint16_t InputReportLength() const override { return inner.InputReportLength(); }
    uint16_t OutputReportLength() const override { return inner.OutputReportLength(); }
    // FakeTransport leaves this, WatchDevices() and Controls() to the base class; forwarding them
    // keeps the inner transport's own versions reachable through the tap.
    void Cancel() override { inner.Cancel(); }
    std::unique_ptr<DeviceWatch> WatchDevices(DeviceEventHandler handler) override {
        return inner.WatchDevices(std::move(handler));
    }
    SimulationControls* Controls() override { return inner.Controls(); }

    static Packet Bytes(std::span<const uint8_t> report) {
        Packet p{};
        // On an empty report size() - 1 would wrap around to a huge count. Shorter reports are
        // zero-padded: 10 bytes fill the first nine of the packet.
        if (!report.empty())
            std::copy_n(report.begin() + 1, std::min<size_t>(p.size(), report.size() - 1),
                        p.begin());
        return p;
    }
};

}  // namespace sorvain::test
