/*
 * Copies each input report into the shared reply state and routes it by its command byte. Image
 * replies update the chip and MoreRows and go to the row consumer as a RowReply; query replies go
 * to the parameter consumer or become the firmware version text. Consumers run inside Decode, and
 * a reply whose consumer is not set is dropped.
 */
#include "protocol/ReplyDecoder.h"

#include <algorithm>
#include <cstdio>

#include "protocol/Catalogue.h"

namespace sorvain {
namespace {

// Chip number 1..4 carried in the high nibble of a row reply's type; 0 for anything else.
int ChipFromHighNibble(uint8_t high) {
    switch (high) {
        case 0x00:
            return 1;
        case 0x10:
            return 2;
        case 0x20:
            return 3;
        case 0x30:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

int RowWidthOf(uint8_t type) {
    if (type == kTypeRemapped12)
        return 12;
    if (type == kTypeRemapped24)
        return 24;
    switch (type & 0x0F) {
        case 0x1:
        case 0x2:
        case 0x3:
        case 0xC:
            return 12;
        case 0x7:
        case 0x8:
        case 0xB:
            return 24;
        default:
            return 0;
    }
}

std::string FormatFwVersion(const Packet& rx) {
    char text[96];
    // Bytes 5 to 10 holding 3, 1, 2, 24, 5, 9 give version " 1.02", FuncCode " 3" and release date
    // 05-09-2024.
    std::snprintf(text, sizeof text,
                  "FW Version: %2d.%.2d, FuncCode: %2d, ( Release date: %.2d-%.2d-20%.2d )", rx[6],
                  rx[7], rx[5], rx[9], rx[10], rx[8]);
    return text;
}

ReplyDecoder::ReplyDecoder(ExchangeState& state, MessageSink& sink)
    : m_state(state), m_sink(sink) {}

void ReplyDecoder::Decode(const InputReport& report) {
    // The report's first byte is skipped, so RxData[n] is report byte n + 1.
    std::copy(report.begin() + 1, report.end(), m_state.RxData.begin());
    m_state.ReplyType = m_state.RxData[4];
    switch (m_state.RxData[2]) {
        case kCmdImage:
            DecodeImageReply();
            break;
        case kCmdQuery:
            DecodeQueryReply();
            break;
        default:
            break;
    }
}

void ReplyDecoder::DecodeImageReply() {
    const Packet& rx = m_state.RxData;
    const uint8_t type = rx[4];
    const uint8_t low = type & 0x0F;
    const uint8_t high = type & 0xF0;
    m_state.ReplyTypeLow = low;
    // An error reply is counted and shown but hands over no row and leaves MoreRows as it was.
    if (rx[5] == 0xF1) {
        ++m_state.ErrorReplies;
        m_sink.ShowMessage(MessageBox::Warning("Error code 0xF1.  Sensor communication time out."));
        return;
    }
    // Types 0x09 and 0x0A carry chip and row in bytes 5 and 6, so they are tested first.
    if (type == kTypeRemapped12 || type == kTypeRemapped24) {
        m_state.ReplyChip = rx[5] + 1;
        m_state.MoreRows = rx[6] != (type == kTypeRemapped12 ? 0x0B : 0x17);
    } else if (low == 0x1 || low == 0x2 || low == 0x3 || low == 0x7 || low == 0x8 || low == 0xB) {
        // An unknown high nibble keeps the chip of the reply before. Type 0x12 with row 0x0B means
        // chip 2 and the last of 12 rows, so MoreRows becomes 0.
        if (const int chip = ChipFromHighNibble(high))
            m_state.ReplyChip = chip;
        const bool narrow = low <= 0x3;
        m_state.MoreRows = rx[5] != (narrow ? 0x0B : 0x17);
    }
    // Overrides whatever MoreRows was given above: such a reply ends the frame without a row.
    if (high == 0xF0) {
        m_state.MoreRows = 0;
        return;
    }
    RowReply reply;
    reply.chip = m_state.ReplyChip;
    reply.type = type;
    reply.width = RowWidthOf(type);
    reply.remapped = type == kTypeRemapped12 || type == kTypeRemapped24;
    reply.row = reply.remapped ? rx[6] : rx[5];
    // The chip number in byte 5 moves row and pixels of the remapped form one byte on.
    const int first = reply.remapped ? 7 : 6;
    std::copy_n(rx.begin() + first, kRowRawBytes, reply.raw.begin());
    if (m_rowConsumer)
        m_rowConsumer(reply);
    // Cleared only after the pixels were copied into reply; RxData reads as zeros once a row has
    // been handled.
    m_state.RxData.fill(0);
}

void ReplyDecoder::DecodeQueryReply() {
    switch (m_state.ReplyType) {
        case kTypePowerSaving:
        case kTypeSensorTemp:
        case kTypeEepromTrim:
            if (m_paramConsumer)
                m_paramConsumer({m_state.ReplyType, m_state.RxData});
            break;
        case kTypeFwVersion:
            m_state.FwVersionText = FormatFwVersion(m_state.RxData);
            break;
        default:
            break;
    }
}

}  // namespace sorvain
