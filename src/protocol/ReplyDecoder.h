#pragma once

#include <functional>

#include "protocol/DeviceLink.h"
#include "protocol/ExchangeState.h"
#include "protocol/MessageSink.h"
#include "protocol/Replies.h"

namespace sorvain {

// Turns every completed read into the shared reply state and hands image rows and query replies
// to the consumers that registered for them, as values decoded once.
class ReplyDecoder {
  public:
    using RowConsumer = std::function<void(const RowReply&)>;
    using QueryConsumer = std::function<void(const QueryReply&)>;

    ReplyDecoder(ExchangeState& state, MessageSink& sink);

    void Decode(const InputReport& report);

    void SetRowConsumer(RowConsumer consumer) { m_rowConsumer = std::move(consumer); }
    void SetParamConsumer(QueryConsumer consumer) { m_paramConsumer = std::move(consumer); }

  private:
    void DecodeImageReply();
    void DecodeQueryReply();

    ExchangeState& m_state;
    MessageSink& m_sink;
    RowConsumer m_rowConsumer;
    QueryConsumer m_paramConsumer;
};

// "FW Version: %2d.%.2d, FuncCode: %2d, ( Release date: %.2d-%.2d-20%.2d )" from a 0x27 reply.
std::string FormatFwVersion(const Packet& rx);

}  // namespace sorvain
