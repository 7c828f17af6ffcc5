#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/ExchangeState.h"
#include "protocol/MessageSink.h"
#include "protocol/Transport.h"

namespace sorvain {

using InputReport = std::array<uint8_t, kReportSize>;

inline constexpr int kDefaultReadTimeoutMs = 264000;

// Finds the instrument among the HID interfaces, writes one output report per frame and reads one
// input report per reply, reporting every failure in the device status line.
class DeviceLink {
  public:
    using ReplyHandler = std::function<void(const InputReport&)>;

    DeviceLink(Transport& transport, ExchangeState& state, MessageSink& sink);

    // Searches and opens the first matching interface (the chosen one, when there is a choice);
    // returns DeviceFound.
    bool OpenDevice();
    // Writes TxData as one output report.
    void WriteReport();
    // Reads one input report and hands it to the reply handler; true when the read completed.
    bool ReadReport();

    void SetReplyHandler(ReplyHandler handler) { m_replyHandler = std::move(handler); }
    void SetReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }
    // Only the interface with this path or serial number is opened; empty: the first match.
    void SetChosenDevice(std::string pathOrSerial) { m_choice = std::move(pathOrSerial); }
    const std::string& ChosenDevice() const { return m_choice; }
    // The instrument's interfaces now present, in system order; nothing is opened.
    std::vector<HidInterfaceInfo> AttachedInstruments();
    int ReadTimeoutMs() const { return m_readTimeoutMs; }
    // True once an instrument has been opened in this run.
    bool EverOpened() const { return m_everOpened; }
    // What the transport says of itself for data files: real, simulated or replayed.
    std::vector<std::string> Provenance() const { return m_transport.Provenance(); }
    // The interface open now; empty fields when none is.
    const HidInterfaceInfo& OpenedInterface() const { return m_opened; }

  private:
    void CloseHandles();

    Transport& m_transport;
    ExchangeState& m_state;
    MessageSink& m_sink;
    ReplyHandler m_replyHandler;
    int m_readTimeoutMs = kDefaultReadTimeoutMs;
    std::string m_choice;
    HidInterfaceInfo m_opened;
    // The node last reported as not accessible, so that repeated searches say it once.
    std::string m_deniedPath;
    bool m_everOpened = false;
    uint16_t m_inputReportLength = 0;
    uint16_t m_outputReportLength = 0;
    std::array<uint8_t, kReportSize> m_outputReport{};
    InputReport m_inputReport{};
};

}  // namespace sorvain
