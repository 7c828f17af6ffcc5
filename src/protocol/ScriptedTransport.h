#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "protocol/ExchangeState.h"
#include "protocol/Transport.h"

namespace sorvain {

// An instrument that answers from a list of replies: present as one matching interface; each read
// takes the next reply; when the replies run out a read times out at once.
class ScriptedTransport : public Transport {
  public:
    using ReplySource = std::function<std::optional<Packet>()>;
    explicit ScriptedTransport(std::vector<Packet> replies);
    // Replies taken one by one as reads need them, for example from a replay file.
    explicit ScriptedTransport(ReplySource next) : m_next(std::move(next)) {}

    std::vector<HidInterfaceInfo> Enumerate() override;
    bool Open(const std::string& path) override;
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool Write(std::span<const uint8_t> report) override;
    ReadOutcome Read(std::span<uint8_t> report, int timeoutMs) override;
    uint16_t InputReportLength() const override { return kReportSize; }
    uint16_t OutputReportLength() const override { return kReportSize; }
    std::vector<std::string> Provenance() const override {
        return {"instrument: replayed replies"};
    }

  private:
    ReplySource m_next;
    bool m_open = false;
};

}  // namespace sorvain
