/*
 * Carries frames to the instrument and replies back over one open transport, and keeps the shared
 * state in step with it. OpenDevice has to succeed first, as it takes the report lengths from the
 * transport; WriteReport then sends TxData, and ReadReport passes a reply to the handler before it
 * returns. A failed write or read leaves the transport closed, counts in LinkFailures, leaves a
 * reason in LinkLost and clears DeviceFound, so further calls fail at once until OpenDevice opens
 * the link again.
 */
#include "protocol/DeviceLink.h"

#include <algorithm>
#include <span>

#include "protocol/InstrumentMatch.h"

namespace sorvain {

DeviceLink::DeviceLink(Transport& transport, ExchangeState& state, MessageSink& sink)
    : m_transport(transport), m_state(state), m_sink(sink) {}

void DeviceLink::CloseHandles() {
    // Cleared even when the transport has already closed, so that OpenedInterface does not name a
    // lost device.
    m_opened = {};
    if (m_transport.IsOpen())
        m_transport.Close();
}

bool DeviceLink::OpenDevice() {
    m_state.DeviceFound = 0;
    std::string denied;
    for (const HidInterfaceInfo& info : m_transport.Enumerate()) {
        if (!IsInstrument(info) || !IsChosen(info, m_choice))
            continue;
        // A new match replaces the interface of an earlier open; never leave two open.
        CloseHandles();
        // Set before the open is tried: a match that can't be opened still counts as found, and
        // the search stops there.
        m_state.DeviceFound = 1;
        m_state.LinkLost.clear();
        m_everOpened = true;
        if (m_transport.Open(info.path)) {
            m_opened = info;
            m_inputReportLength = m_transport.InputReportLength();
            m_outputReportLength = m_transport.OutputReportLength();
            m_deniedPath.clear();
        } else if (m_transport.LastOpenDenied() && info.path != m_deniedPath) {
            // Remembering the path keeps a repeated search from showing the same message; a
            // successful open clears it, so a later refusal is shown again.
            denied = m_deniedPath = info.path;
        }
        break;
    }
    if (m_state.DeviceFound) {
        m_sink.SetDeviceStatus("KDR70 Device Detected");
        m_state.DeviceAttached = 1;
        // The status text stays as for any failed open; this says how to get access.
        if (!denied.empty())
            m_sink.ShowMessage(MessageBox::Plain(AccessDeniedText(denied)));
    } else {
        CloseHandles();
        m_sink.SetDeviceStatus("Device Not Detected");
        m_state.DeviceAttached = 0;
    }
    return m_state.DeviceFound != 0;
}

std::vector<HidInterfaceInfo> DeviceLink::AttachedInstruments() {
    return FindInstruments(m_transport);
}

void DeviceLink::WriteReport() {
    // Byte 0 of a HID report is the report ID, 0 where the device numbers none, so the frame
    // starts at byte 1.
    m_outputReport[0] = 0;
    std::copy(m_state.TxData.begin(), m_state.TxData.end(), m_outputReport.begin() + 1);
    const size_t length = std::min<size_t>(m_outputReportLength, kReportSize);
    // Taken before CloseHandles, after which a failed write and a link already closed would look
    // the same.
    const bool open = m_transport.IsOpen();
    const bool written =
        open && m_transport.Write(std::span<const uint8_t>(m_outputReport.data(), length));
    if (!written) {
        CloseHandles();
        ++m_state.LinkFailures;
        // A transport that closed under an open link was unplugged; one closed by an earlier
        // failure keeps that failure's reason.
        if (open)
            m_state.LinkLost = "a write failed";
        else if (m_state.DeviceFound != 0)
            m_state.LinkLost = "removed";
        else if (m_state.LinkLost.empty())
            m_state.LinkLost = "not open";
        m_sink.SetDeviceStatus("Can't write to device");
        // Cleared only after the reason is chosen: the next call on the closed link then finds 0
        // and keeps "a write failed" instead of turning it into "removed".
        m_state.DeviceFound = 0;
    }
}

bool DeviceLink::ReadReport() {
    m_inputReport[0] = 0;
    if (!m_transport.IsOpen()) {
        // Nothing to wait for: fail at once instead of sitting out the time-out.
        ++m_state.LinkFailures;
        if (m_state.DeviceFound != 0)
            m_state.LinkLost = "removed";
        else if (m_state.LinkLost.empty())
            m_state.LinkLost = "not open";
        m_sink.SetDeviceStatus(m_everOpened ? "ReadFile timeout" : "Can't read from device");
        m_state.DeviceFound = 0;
        return false;
    }
    const size_t length = std::min<size_t>(m_inputReportLength, kReportSize);
    const ReadOutcome outcome =
        m_transport.Read(std::span<uint8_t>(m_inputReport.data(), length), m_readTimeoutMs);
    if (m_inputReportLength > kReportSize)
        m_sink.ShowMessage(MessageBox::Plain("The length of received data is over 65"));
    switch (outcome) {
        case ReadOutcome::Completed:
            // The handler gets the buffer itself, which the next read overwrites, so it has to
            // copy what it keeps.
            if (m_replyHandler)
                m_replyHandler(m_inputReport);
            return true;
        case ReadOutcome::TimedOut:
            ++m_state.LinkFailures;
            m_state.LinkLost = "timed out";
            m_sink.SetDeviceStatus("ReadFile timeout");
            CloseHandles();
            m_state.DeviceFound = 0;
            return false;
        case ReadOutcome::Failed:
            break;
    }
    CloseHandles();
    ++m_state.LinkFailures;
    m_state.LinkLost = "removed or its read failed";
    m_sink.SetDeviceStatus("Can't read from device");
    m_state.DeviceFound = 0;
    return false;
}

}  // namespace sorvain
