#pragma once

#include "protocol/DeviceLink.h"
#include "protocol/ExchangeState.h"
#include "protocol/MessageSink.h"

namespace sorvain {

// Writes the frame in TxData and reads as many replies as the send flag asks for. A call returns
// only when every reply has been decoded and handled, so callers send command after command.
class CommandExchange {
  public:
    CommandExchange(ExchangeState& state, DeviceLink& link, MessageSink& sink);

    // The image side's route: flag 1 reads one reply, flag 2 reads rows while MoreRows is set.
    void OnGraphicCmd();
    // The parameters side's route: flag 1 reads one reply, flag 2 reads exactly four.
    void OnTrimCmd();
    // Reads and decodes one reply.
    bool OnReadReply() { return m_link.ReadReport(); }
    // Firmware query written and read directly, with no flag; without an instrument only the
    // text changes.
    void QueryFirmwareDirect();

  private:
    void WriteAndClear(int32_t& flag);

    ExchangeState& m_state;
    DeviceLink& m_link;
    MessageSink& m_sink;
};

}  // namespace sorvain
