/*
 * The two flag routes send the frame waiting in the shared state and read its replies in the same
 * call. The caller fills TxData and sets the flag first; both are reset once the write returns,
 * while a flag with no case leaves them as they are and only shows a message.
 */
#include "protocol/CommandExchange.h"

#include "protocol/Catalogue.h"

namespace sorvain {

CommandExchange::CommandExchange(ExchangeState& state, DeviceLink& link, MessageSink& sink)
    : m_state(state), m_link(link), m_sink(sink) {}

void CommandExchange::WriteAndClear(int32_t& flag) {
    // The write copies TxData, so it has to come before the fill.
    m_link.WriteReport();
    flag = 0;
    m_state.TxData.fill(0);
}

void CommandExchange::OnGraphicCmd() {
    switch (m_state.GraphicFlag) {
        case 1:
            WriteAndClear(m_state.GraphicFlag);
            OnReadReply();
            break;
        case 2:
            WriteAndClear(m_state.GraphicFlag);
            while (m_state.MoreRows != 0) {
                // A failed read runs no reply handler, so nothing here would change MoreRows and
                // the loop would spin without this break.
                if (!OnReadReply())
                    break;
            }
            break;
        default:
            m_sink.ShowMessage(MessageBox::Plain("Please Send Graphic Flag Correctly"));
            break;
    }
}

void CommandExchange::OnTrimCmd() {
    switch (m_state.TrimFlag) {
        case 1:
            WriteAndClear(m_state.TrimFlag);
            OnReadReply();
            break;
        case 2:
            WriteAndClear(m_state.TrimFlag);
            // All four reads are made even after one fails: if the first times out, the link is
            // closed, the other three return at once and LinkFailures rises by four.
            for (int i = 0; i < 4; ++i)
                OnReadReply();
            break;
        default:
            m_sink.ShowMessage(MessageBox::Plain("Please Send Trim Flag Correctly"));
            break;
    }
}

void CommandExchange::QueryFirmwareDirect() {
    if (m_state.DeviceAttached != 1) {
        m_state.FwVersionText = "Device not detected";
        return;
    }
    BuildQueryFwVersion(m_state.TxData);
    m_link.WriteReport();
    OnReadReply();
}

}  // namespace sorvain
