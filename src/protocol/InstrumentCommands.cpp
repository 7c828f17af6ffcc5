/*
 * Turns each instrument operation into one exchange: a catalogue builder fills the shared TxData,
 * then the flag is stored and the trim or graphic route is started. There is a single command
 * buffer, so building has to come before sending, and each new command replaces the last.
 */
#include "protocol/InstrumentCommands.h"

#include "protocol/Catalogue.h"

namespace sorvain {
namespace {

// Register values are sent as the low byte of their 32-bit setting.
uint8_t LowByte(int32_t value) {
    // 300 goes out as 44 and -1 as 255.
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

void InstrumentCommands::SendTrim(int32_t flag) {
    // OnTrimCmd takes no argument, so the flag has to be in the shared state before the call.
    m_state.TrimFlag = flag;
    m_exchange.OnTrimCmd();
}

void InstrumentCommands::SendGraphic(int32_t flag) {
    m_state.GraphicFlag = flag;
    m_exchange.OnGraphicCmd();
}

void InstrumentCommands::SendSingleByte(uint8_t type, int32_t value) {
    BuildSingleByteSetting(m_state.TxData, type, LowByte(value));
    SendTrim(1);
}

void InstrumentCommands::SelectChip(int chipIndex) {
    if (chipIndex < 0 || chipIndex > 3)
        return;
    BuildSelectChip(m_state.TxData, static_cast<uint8_t>(chipIndex));
    SendTrim(1);
}

void InstrumentCommands::ResetParams() {
    BuildResetParams(m_state.TxData);
    SendTrim(1);
}

void InstrumentCommands::SetIntTime(float milliseconds) {
    BuildSetIntTime(m_state.TxData, milliseconds);
    SendTrim(1);
}

void InstrumentCommands::SetChannelMapMode(int32_t remap) {
    BuildSetChannelMapMode(m_state.TxData, LowByte(remap));
    SendTrim(1);
}

void InstrumentCommands::SetChannelMap(int32_t channel, int32_t chip, int32_t led,
                                       int32_t frameSize, float milliseconds) {
    BuildSetChannelMap(m_state.TxData, LowByte(channel), LowByte(chip), LowByte(led),
                       LowByte(frameSize), milliseconds);
    SendTrim(1);
}

void InstrumentCommands::SetChannelMask(uint8_t mask) {
    // Not done through SendSingleByte, which sends on the trim route.
    BuildSingleByteSetting(m_state.TxData, kTypeChannelMask, mask);
    SendGraphic(1);
}

void InstrumentCommands::QueryPowerSaving() {
    BuildQueryPowerSaving(m_state.TxData);
    SendTrim(1);
}

void InstrumentCommands::ReadSensorTemp() {
    BuildReadSensorTemp(m_state.TxData);
    SendTrim(1);
}

void InstrumentCommands::ReadEepromTrim(int chipIndex) {
    BuildReadEepromTrim(m_state.TxData, LowByte(chipIndex));
    // Flag 2 instead of 1 goes with the four replies this command brings.
    SendTrim(2);
}

void InstrumentCommands::CaptureFrame(int chipIndex, bool wide, bool remapped) {
    BuildCaptureFrame(m_state.TxData, LowByte(chipIndex), wide, remapped);
    // The decoder clears MoreRows at a frame's last row, so it must be raised again before each
    // capture is sent.
    m_state.MoreRows = 1;
    SendGraphic(2);
}

void InstrumentCommands::StartPipeline(bool wide) {
    BuildStartPipeline(m_state.TxData, wide);
    SendGraphic(1);
}

}  // namespace sorvain
