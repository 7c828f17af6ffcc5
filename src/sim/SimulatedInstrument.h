#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calibration/EepromBlocks.h"
#include "calibration/TrimStore.h"
#include "protocol/ExchangeState.h"
#include "protocol/SimulationControls.h"
#include "protocol/Transport.h"
#include "sim/NoiseEngine.h"
#include "sim/SimChipTrim.h"

namespace sorvain {

struct SimConfig {
    int chips = 4;  // chips the instrument carries, 1..4
    uint32_t seed = 1;
    bool realTime = false;  // wait about 1 ms per report plus the integration time
    SimFaults faults;
};

// A model of the instrument: it keeps the registers the commands set, carries a calibration
// per chip in its EEPROM and answers every command as the device does. Its frames, corrected
// with that calibration, show each chip's own light spot over a dark level, brighter with a
// longer integration time and high gain, with seeded noise. Its switches may be changed from any
// thread while another one runs the exchanges.
class SimulatedInstrument : public Transport, public SimulationControls {
  public:
    explicit SimulatedInstrument(SimConfig config);

    std::vector<HidInterfaceInfo> Enumerate() override;
    bool Open(const std::string& path) override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(std::span<const uint8_t> report) override;
    ReadOutcome Read(std::span<uint8_t> report, int timeoutMs) override;
    uint16_t InputReportLength() const override { return kReportSize; }
    uint16_t OutputReportLength() const override { return kReportSize; }
    void Cancel() override;
    // Reports the plug being pulled or put back, by a control or by the unplug fault.
    std::unique_ptr<DeviceWatch> WatchDevices(DeviceEventHandler handler) override;
    SimulationControls* Controls() override { return this; }

    bool Plugged() const override;
    void SetPlugged(bool plugged) override;
    SimFaults Faults() const override;
    std::vector<std::string> Provenance() const override;
    void SetFaults(const SimFaults& faults) override;
    int Chips() const override;
    void SetChips(int chips) override;

    // The corrected value the scene has at a pixel for the current registers (noise left out).
    int32_t SceneValue(int chipIndex, int row, int col, int width) const;
    const TrimChip& ChipTrim(int chipIndex) const { return m_chips[chipIndex].trim; }
    const EepromBlocks& ChipBlocks(int chipIndex) const { return m_chips[chipIndex].blocks; }
    std::string ChipId(int chipIndex) const { return m_chips[chipIndex].trim.ChipName; }
    float Temperature() const { return m_temperature; }

    static constexpr const char* kPath = "sim:kdr70";

  private:
    class Watch;

    struct Chip {
        EepromBlocks blocks{};
        TrimChip trim;  // the same calibration, decoded
        std::unique_ptr<SimPixelEncoder> encoder;
        int32_t rampgen = 0, range = 0, v20 = 0, v15 = 0, binning = 15;
        bool lowGain = true;
        float intTime = 1.0f;
    };
    // A chip's scene for the registers it was made with; made again when they change.
    struct Scene {
        int width = 0;
        float intTime = 0.0f;
        bool lowGain = false;
        std::vector<int32_t> values;  // row by row
    };
    struct Pending {
        Packet reply;
        int delayMs = 0;
    };

    void Handle(const uint8_t* frame);
    void HandleSetting(uint8_t type, const uint8_t* data);
    void HandleCapture(uint8_t type, const uint8_t* data);
    void HandleQuery(uint8_t type, const uint8_t* data);
    void Reply(uint8_t cmd, uint8_t type, std::initializer_list<std::pair<int, uint8_t>> bytes,
               int delayMs = 0);
    void Queue(const Packet& reply, int delayMs);
    const std::vector<int32_t>& SceneOf(int chipIndex, int width);
    // Marks the plug pulled. Called with m_mutex held.
    void UnplugLocked();
    void Notify(DeviceEvent event);

    SimConfig m_config;
    std::array<Chip, 4> m_chips;
    std::array<Scene, 4> m_scenes;
    int m_selected = 0;
    uint8_t m_channelMask = 1;
    uint8_t m_remapMode = 0;
    float m_temperature = 24.5f;
    bool m_open = false;
    bool m_unplugged = false;
    int m_repliesMade = 0;
    int m_repliesRead = 0;
    uint32_t m_frameCounter = 0;
    NoiseEngine m_noise;
    std::deque<Pending> m_pending;
    // In real time, when the last report read was due and when the last command was written:
    // each report is due a fixed time after the later of the two, so waits never add up.
    std::chrono::steady_clock::time_point m_due{};
    std::chrono::steady_clock::time_point m_written{};
    bool m_cancelled = false;
    // Guards everything above, which the controls change from other threads.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // a cancel or an unplug ends a real-time wait
    // Held while the watch's handler runs, so that the handler never outlives its watch.
    std::mutex m_watchMutex;
    DeviceEventHandler m_watchHandler;
};

}  // namespace sorvain
