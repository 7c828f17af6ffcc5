#pragma once

#include <functional>

#include "protocol/DeviceLink.h"
#include "protocol/ExchangeState.h"
#include "protocol/MessageSink.h"

namespace sorvain {

// Turns every completed read into the shared reply state and routes image rows and query
// replies to the consumers that registered for them.
class ReplyDecoder {
  public:
    using Consumer = std::function<void()>;

    ReplyDecoder(ExchangeState& state, MessageSink& sink);

    void Decode(const InputReport& report);

    void SetRowConsumer(Consumer consumer) { m_rowConsumer = std::move(consumer); }
    void SetParamConsumer(Consumer consumer) { m_paramConsumer = std::move(consumer); }

  private:
    void DecodeImageReply();
    void DecodeQueryReply();

    ExchangeState& m_state;
    MessageSink& m_sink;
    Consumer m_rowConsumer;
    Consumer m_paramConsumer;
};

// "FW Version: %2d.%.2d, FuncCode: %2d, ( Release date: %.2d-%.2d-20%.2d )" from a 0x27 reply.
std::string FormatFwVersion(const Packet& rx);

}  // namespace sorvain
