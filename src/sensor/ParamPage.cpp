/*
 * Turns the settings in SensorState into instrument commands and mirrors them on the page.
 * Commands such as the gain switch, V20 and integration time carry no chip number, so a SelectChip
 * goes before them. Query answers come back through OnParamReply, which writes them to
 * SensorState, where UpdateSensorTemp picks up the temperature. Channels count from 1 and chips
 * and array indexes from 0, so channel n uses chip and index n - 1. SendAllSettings runs the whole
 * sequence, starting from a parameter reset.
 */
#include "sensor/ParamPage.h"

#include <bit>
#include <cstdio>

#include "calibration/EepromBlocks.h"
#include "protocol/Catalogue.h"

namespace sorvain {
namespace {

std::string Format2(const char* format, double value) {
    // The widest finite float under the formats used here takes 42 characters (sign, 39 digits,
    // point, two decimals), so 64 leaves room.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

float LittleEndianFloat(const Packet& rx, size_t at) {
    // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
    // by 24 would reach the sign bit of an int.
    const uint32_t bits =
        rx[at] | (rx[at + 1] << 8) | (rx[at + 2] << 16) | (static_cast<uint32_t>(rx[at + 3]) << 24);
    return std::bit_cast<float>(bits);
}

}  // namespace

ParamPage::ParamPage(ExchangeState& exchange, SensorState& sensor, InstrumentCommands& commands,
                     MessageSink& messages, ParamSink& display)
    : m_exchange(exchange),
      m_sensor(sensor),
      m_commands(commands),
      m_messages(messages),
      m_display(display) {}

void ParamPage::SelectChannel(int n) {
    if (n >= 1 && n <= 4)
        m_commands.SelectChip(n - 1);
}

void ParamPage::SetChipGain(int32_t lowGain, int n) {
    SelectChannel(n);
    m_commands.SetGainSwitch(lowGain != 0);
    // Stored as exactly 1 or 0 whatever non-zero value came in, because SendAllSettings later
    // compares it with 1.
    m_sensor.g_bLowGain = lowGain != 0 ? 1 : 0;
}

void ParamPage::SendGainSettings(int32_t lowGain) {
    const int chips = m_sensor.ChipLoopCount();
    for (int i = 1; i <= chips; ++i)
        SetChipGain(lowGain, i);
    // V20 has a separate trim value for each gain, so it must be sent again whenever the gain
    // changes. Without a store only the gain switch goes out.
    if (const CTrimStore* store = m_sensor.g_pTrimStore) {
        for (int i = 0; i < chips; ++i) {
            m_commands.SelectChip(i);
            const TrimChip& chip = store->m_chips[i];
            m_commands.SetV20(lowGain != 0 ? chip.AutoV20_lg : chip.AutoV20_hg);
        }
    }
}

void ParamPage::SendIntTime(int n) {
    if (n < 1 || n > 4)
        return;
    m_display.SetIntTimeText(n, Format2("%4.2f", m_sensor.g_fIntTime[n - 1]));
    if (!Attached())
        return;
    // The channel map commands carry the integration times of channels 1 and 2, so with the remap
    // on, a changed time has to go out with the map as well as to the chip.
    if (m_sensor.g_bChannelRemap == 1)
        ApplyChannelMap();
    m_commands.SelectChip(n - 1);
    m_commands.SetIntTime(m_sensor.g_fIntTime[n - 1]);
}

void ParamPage::OnSetIntTime(int n, std::optional<float> accepted) {
    if (n < 1 || n > 4)
        return;
    if (accepted)
        m_sensor.g_fIntTime[n - 1] = *accepted;
    SendIntTime(n);
}

void ParamPage::OnBinningSelected(int n, int32_t value) {
    if (n < 1 || n > 4)
        return;
    // Stored before the attachment check, so a choice made without an instrument is kept for the
    // next SendBinning.
    m_sensor.g_nTxBin[n - 1] = value;
    if (!Attached())
        return;
    SelectChannel(n);
    m_commands.SetTxBin(value);
}

void ParamPage::SendBinning() {
    for (int n = 1; n <= 4; ++n)
        m_display.SelectBinningItem(n, m_sensor.g_nTxBin[n - 1]);
    // Every chip, whatever the installed count says.
    for (int k = 0; k < 4; ++k) {
        m_commands.SelectChip(k);
        m_commands.SetTxBin(m_sensor.g_nTxBin[k]);
    }
}

void ParamPage::SendChannelMask() {
    uint8_t mask = 0;
    for (int n = 0; n < 4; ++n)
        if (m_sensor.g_bChanSelected[n] != 0)
            mask |= static_cast<uint8_t>(1u << n);
    m_commands.SetChannelMask(mask);
}

void ParamPage::SendAllSettings() {
    if (!Attached()) {
        m_messages.ShowMessage(MessageBox::Plain(kNotAttachedText));
        return;
    }
    // The reset comes before everything else; after it, each setting below is sent anew from
    // SensorState.
    m_commands.ResetParams();
    // The first two lists only show item 15; the settings stay as they are.
    m_display.SelectBinningItem(1, 15);
    m_display.SelectBinningItem(2, 15);
    const int chips = m_sensor.ChipLoopCount();
    const CTrimStore* store = m_sensor.g_pTrimStore;
    if (store) {
        for (int i = 0; i < chips; ++i) {
            m_commands.SelectChip(i);
            m_commands.SetRampgen(store->m_chips[i].Rampgen);
            m_commands.SetRange(store->m_chips[i].Range);
        }
    }
    for (int n = 1; n <= 4; ++n)
        SendIntTime(n);
    // Binning goes out only for 12x12 frames, and SendBinning then puts the stored values back in
    // the lists. For 24x24 the first two lists go on showing item 15.
    if (m_sensor.g_nFrameSize == 0)
        SendBinning();
    for (int i = 0; i < chips; ++i) {
        SetChipGain(m_sensor.g_bLowGain, i + 1);
        if (store) {
            const TrimChip& chip = store->m_chips[i];
            m_commands.SelectChip(i);
            // SetChipGain has just made g_bLowGain 1 or 0 and sent it, so this picks the trim that
            // matches the gain now set.
            m_commands.SetV20(m_sensor.g_bLowGain == 1 ? chip.AutoV20_lg : chip.AutoV20_hg);
            m_commands.SetV15(chip.AutoV15);
        }
    }
    SendChannelMask();
    m_commands.QueryPowerSaving();
    UpdateSensorTemp();
}

void ParamPage::ApplyChannelMap() {
    const uint8_t frameSize = static_cast<uint8_t>(m_sensor.g_nFrameSize & 0xFF);
    m_commands.SetChannelMap(m_map.m_nMapChannel1, m_map.m_nMapChip1, m_map.m_nMapLed1, frameSize,
                             m_sensor.g_fIntTime[0]);
    m_commands.SetChannelMap(m_map.m_nMapChannel2, m_map.m_nMapChip2, m_map.m_nMapLed2, frameSize,
                             m_sensor.g_fIntTime[1]);
    m_commands.SetChannelMapMode(m_map.m_bRemapEnable);
    // Only here does the remap flag change, after the map has gone out; SendIntTime reads it to
    // decide whether to send the map again.
    m_sensor.g_bChannelRemap = m_map.m_bRemapEnable;
}

bool ParamPage::CanOpenChannelMap() {
    if (Attached())
        return true;
    m_messages.ShowMessage(MessageBox::Plain(kNotAttachedText));
    return false;
}

void ParamPage::OnChannelMapClosed(std::optional<ChannelMap> accepted) {
    // The accepted map is kept even if the instrument has gone, so the next ApplyChannelMap uses
    // it.
    if (accepted)
        m_map = *accepted;
    // The instrument may have gone while the dialog was open.
    if (!CanOpenChannelMap())
        return;
    ApplyChannelMap();
}

void ParamPage::UpdateSensorTemp() {
    if (!Attached()) {
        m_messages.ShowMessage(MessageBox::Warning(kNotAttachedText));
        return;
    }
    // OnParamReply adds to this value instead of replacing it, so it must be zero before the query
    // or the last reading would be counted again. The line after ReadSensorTemp relies on the
    // reply having been handled by then; without one, the raw value stays 0.
    m_sensor.g_fTempRaw = 0.0f;
    m_commands.SelectChip(0);
    m_commands.ReadSensorTemp();
    float t = m_sensor.g_fTempRaw;
    if (const CTrimStore* store = m_sensor.g_pTrimStore) {
        const auto& calib = store->m_chips[0].Temp_calib;
        // calib[0] is the slope and calib[1] the offset: with 0.5 and 10, a raw 30 becomes 25.
        t = static_cast<float>(static_cast<double>(m_sensor.g_fTempRaw) * calib[0] + calib[1]);
    }
    m_display.SetTemperatureText(Format2("%.2f", t));
    m_exchange.RxData.fill(0);
    m_sensor.g_fSensorTemp = t;
}

void ParamPage::OnParamReply(const QueryReply& reply) {
    const Packet& rx = reply.bytes;
    switch (reply.type) {
        case kTypePowerSaving:
            m_sensor.g_bPowerOn = rx[5];
            break;
        case kTypeSensorTemp:
            m_sensor.g_fTempRaw += LittleEndianFloat(rx, 5);
            break;
        case kTypeEepromTrim: {
            const EepromReply reply = StoreEepromReply(rx, m_sensor.g_EepromBlocks);
            // A block with a parity error still counts as arrived; only a dropped one does not.
            // Blocks 0 to 3 together give 0x0F, the value AllEepromBlocksArrived waits for.
            if (reply.status != EepromReplyStatus::Dropped)
                m_eepromArrived |= 1u << reply.block;
            if (reply.status == EepromReplyStatus::ParityError)
                m_messages.ShowMessage(MessageBox::Plain("Packet parity error!"));
            m_exchange.RxData.fill(0);
            break;
        }
        default:
            break;
    }
}

}  // namespace sorvain
