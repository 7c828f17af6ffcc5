#pragma once

#include <cstdint>
#include <optional>

#include "protocol/ExchangeState.h"
#include "protocol/InstrumentCommands.h"
#include "protocol/MessageSink.h"
#include "protocol/Replies.h"
#include "sensor/ParamSink.h"
#include "sensor/SensorState.h"

namespace sorvain {

inline constexpr const char* kNotAttachedText = "KDR70 Device Not Attached";

// The two rows of the channel map and the remap switch, numbered from 0 as they travel.
struct ChannelMap {
    int32_t m_nMapChannel1 = 0;
    int32_t m_nMapChip1 = 0;
    int32_t m_nMapLed1 = 0;
    int32_t m_nMapChannel2 = 1;
    int32_t m_nMapChip2 = 0;
    int32_t m_nMapLed2 = 1;
    int32_t m_bRemapEnable = 0;

    friend bool operator==(const ChannelMap&, const ChannelMap&) = default;
};

// The sensor settings of the Parameters page: what each of its actions sends, the full settings
// sequence, the channel map, the temperature readout and the handling of query replies.
class ParamPage {
  public:
    ParamPage(ExchangeState& exchange, SensorState& sensor, InstrumentCommands& commands,
              MessageSink& messages, ParamSink& display);

    // Selects the chip that carries channel n (1..4); nothing for other channels.
    void SelectChannel(int n);
    void SetChipGain(int32_t lowGain, int n);
    void SendGainSettings(int32_t lowGain);
    void SendIntTime(int n);
    void SendBinning();
    void SendChannelMask();
    void SendAllSettings();
    void ApplyChannelMap();
    void UpdateSensorTemp();
    void OnParamReply(const QueryReply& reply);

    // "Set" of channel n: the dialog's value on OK, nothing on Cancel; the value is re-sent
    // either way.
    void OnSetIntTime(int n, std::optional<float> accepted);
    // Binning list of channel n changed to item value.
    void OnBinningSelected(int n, int32_t value);
    // "Channel map setup": false when refused for lack of an instrument (no dialog opens).
    bool CanOpenChannelMap();
    // The dialog closed: the map rows and switch on OK, nothing on Cancel; sent either way
    // while the instrument is attached.
    void OnChannelMapClosed(std::optional<ChannelMap> accepted);

    const ChannelMap& Map() const { return m_map; }

    // EEPROM blocks that arrived since the last reset, one bit per block number.
    void ResetEepromArrivals() { m_eepromArrived = 0; }
    bool AllEepromBlocksArrived() const { return m_eepromArrived == 0x0F; }

  private:
    bool Attached() const { return m_exchange.DeviceAttached != 0; }

    ExchangeState& m_exchange;
    SensorState& m_sensor;
    InstrumentCommands& m_commands;
    MessageSink& m_messages;
    ParamSink& m_display;
    ChannelMap m_map;
    unsigned m_eepromArrived = 0;
};

}  // namespace sorvain
