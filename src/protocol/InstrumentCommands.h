#pragma once

#include <cstdint>

#include "protocol/Catalogue.h"
#include "protocol/CommandExchange.h"
#include "protocol/ExchangeState.h"

namespace sorvain {

// Every command of the catalogue, built in TxData and sent through its route with its flag.
// Per-chip settings go to the chip chosen by the last SelectChip.
class InstrumentCommands {
  public:
    InstrumentCommands(ExchangeState& state, CommandExchange& exchange)
        : m_state(state), m_exchange(exchange) {}

    // Nothing is sent for an index above 3.
    void SelectChip(int chipIndex);
    void ResetParams();
    void SetRampgen(int32_t value) { SendSingleByte(kTypeRampgen, value); }
    void SetRange(int32_t value) { SendSingleByte(kTypeRange, value); }
    void SetV20(int32_t value) { SendSingleByte(kTypeV20, value); }
    void SetV15(int32_t value) { SendSingleByte(kTypeV15, value); }
    void SetGainSwitch(bool lowGain) { SendSingleByte(kTypeGainSwitch, lowGain ? 1 : 0); }
    void SetTxBin(int32_t value) { SendSingleByte(kTypeTxBin, value); }
    void SetIntTime(float milliseconds);
    void SetChannelMapMode(int32_t remap);
    void SetChannelMap(int32_t channel, int32_t chip, int32_t led, int32_t frameSize,
                       float milliseconds);
    void SetChannelMask(uint8_t mask);  // image route, one reply
    void QueryPowerSaving();
    void ReadSensorTemp();
    void ReadEepromTrim(int chipIndex);  // four replies
    // Sets MoreRows itself, then reads rows until the frame's last row or a failed read.
    void CaptureFrame(int chipIndex, bool wide, bool remapped);
    void StartPipeline(bool wide);

  private:
    void SendSingleByte(uint8_t type, int32_t value);
    void SendTrim(int32_t flag);
    void SendGraphic(int32_t flag);

    ExchangeState& m_state;
    CommandExchange& m_exchange;
};

}  // namespace sorvain
