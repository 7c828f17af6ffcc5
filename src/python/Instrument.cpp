#include "python/Instrument.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "calibration/TrimJson.h"
#include "frontend/SeriesTicks.h"
#include "frontend/SessionSetup.h"
#include "protocol/ReplyScript.h"
#include "sensor/DialogChecks.h"

namespace sorvain::python {
namespace {

// Waits that long between the ticks of a series, asking keepWaiting now and then.
constexpr std::chrono::milliseconds kWaitSlice(20);

// Sleeps in short slices so that Ctrl+C or a stop is heard during a long interval.
class SlicedClock : public SystemSeriesClock {
  public:
    SlicedClock(bool& stopRequested, const std::function<bool()>& keepWaiting)
        : m_stopRequested(stopRequested), m_keepWaiting(keepWaiting) {}
    void SleepUntil(TimePoint t) override {
        while (!m_stopRequested && Now() < t) {
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(t - Now(), kWaitSlice));
            if (!m_keepWaiting())
                m_stopRequested = true;
        }
    }

  private:
    bool& m_stopRequested;
    const std::function<bool()>& m_keepWaiting;
};

Outcome Refused(std::string text) {
    return {Outcome::Kind::Refused, std::move(text)};
}

}  // namespace

Instrument::Instrument(const OpenOptions& options, Outcome& outcome) {
    std::string error;
    m_device = MakeTransport(options.choice, error);
    if (!m_device) {
        outcome = Refused(error);
        return;
    }
    Transport* transport = m_device.get();
    if (!options.recordFile.empty()) {
        m_record =
            std::make_unique<std::ofstream>(options.recordFile, std::ios::binary | std::ios::trunc);
        if (!*m_record) {
            outcome = Refused("can't write " + options.recordFile);
            return;
        }
        m_recorder = std::make_unique<RecordingTransport>(*m_device, [this](const Packet& p) {
            *m_record << FormatReportLine(p) << '\n' << std::flush;
        });
        transport = m_recorder.get();
    }
    SessionOptions session = FrontEndSessionOptions(options.configFile);
    if (options.timeoutMs)
        session.readTimeoutMs = *options.timeoutMs;
    m_session = std::make_unique<Session>(*transport, m_sink, m_timer, session);
    m_session->AddFrameListener(m_collector);
    m_collector.onFrame = [this](const ChipShot& shot) {
        if (m_hook && !m_hook(shot))
            m_stopRequested = true;
    };
    // Start-up only informs: its boxes are kept, not raised.
    m_session->StartUp();
    m_messages = std::move(m_sink.messages);
    m_sink.messages.clear();
    outcome = m_session->DeviceAttached()
                  ? Outcome::Ok()
                  : Outcome{Outcome::Kind::NotDetected, m_sink.deviceStatus};
}

Outcome Instrument::Run(const std::function<void()>& call) {
    call();
    if (m_sink.messages.empty())
        return Outcome::Ok();
    Outcome outcome{Outcome::Kind::Messages, {}};
    for (const std::string& text : m_sink.messages) {
        outcome.text += (outcome.text.empty() ? "" : "\n") + text;
        m_messages.push_back(text);
    }
    m_sink.messages.clear();
    return outcome;
}

Instrument::Info Instrument::GetInfo() {
    std::lock_guard lock(m_lock);
    return {m_sink.deviceStatus, m_session->CalibrationStatus(), m_session->FirmwareText()};
}

std::string Instrument::TrimJson() {
    std::lock_guard lock(m_lock);
    return TrimStoreJson(m_session->TrimStore(), TrimSourceName(m_session->CalibrationSource()),
                         m_session->CalibrationStatus());
}

Outcome Instrument::Capture(int frames, const FrameHook& hook) {
    if (frames < 1)
        return Refused("frames must be at least 1");
    std::lock_guard lock(m_lock);
    m_collector.Reset();
    m_hook = hook;
    m_stopRequested = false;
    const Outcome outcome = Run([&] {
        for (int n = 0; n < frames && !m_stopRequested; ++n)
            m_session->Capture();
    });
    m_hook = nullptr;
    return outcome;
}

Outcome Instrument::Kinetic(int count, int intervalMs, const FrameHook& hook,
                            const std::function<bool()>& keepWaiting) {
    const Checked<int> checked = CheckKineticCount(std::to_string(count));
    if (!checked.value)
        return Refused(checked.message);
    if (intervalMs < 0)
        return Refused("interval_ms must not be negative");
    std::lock_guard lock(m_lock);
    m_collector.Reset();
    m_hook = hook;
    m_stopRequested = false;
    SlicedClock clock(m_stopRequested, keepWaiting);
    const Outcome outcome = Run([&] {
        RunSeries(*m_session, m_timer, *checked.value, std::chrono::milliseconds(intervalMs), clock,
                  [this] { return !m_stopRequested; });
    });
    m_hook = nullptr;
    return outcome;
}

SessionSnapshot Instrument::Snapshot() {
    std::lock_guard lock(m_lock);
    return m_session->Snapshot();
}

Outcome Instrument::SetIntTime(int channel, const std::string& text) {
    // Checked as the dialog checks its edit on OK.
    const Checked<float> checked = CheckIntTimeText(text);
    if (!checked.value)
        return Refused(checked.message);
    std::lock_guard lock(m_lock);
    return Run([&] { m_session->OnSetIntTime(channel, checked.value); });
}

Outcome Instrument::SetBinning(int channel, int value) {
    if (value < 0 || value > 15)
        return Refused("binning takes a value from 0 to 15");
    std::lock_guard lock(m_lock);
    return Run([&] { m_session->OnBinningSelected(channel, value); });
}

Outcome Instrument::SetGain(bool high) {
    std::lock_guard lock(m_lock);
    return Run([&] { m_session->SetGain(high ? 1 : 0); });
}

Outcome Instrument::SetFrameSize(int edge) {
    if (edge != 12 && edge != 24)
        return Refused("frame_size takes 12 or 24");
    std::lock_guard lock(m_lock);
    return Run([&] { m_session->SetFrameSize(edge == 12 ? 0 : 1); });
}

Outcome Instrument::SetChannels(const std::vector<int>& channels) {
    std::array<bool, 4> wanted{};
    for (int n : channels) {
        if (n < 1 || n > 4)
            return Refused("channels are numbered 1 to 4");
        wanted[n - 1] = true;
    }
    std::lock_guard lock(m_lock);
    const SessionSnapshot now = m_session->Snapshot();
    std::string refusal;
    Outcome outcome = Run([&] {
        for (int n = 1; n <= 4; ++n) {
            if (wanted[n - 1] == (now.settings.g_bChanSelected[n - 1] != 0))
                continue;
            // A disabled box cannot be clicked: ticking it is refused, an unwanted tick stays.
            if (!m_session->SetChannel(n, wanted[n - 1]) && wanted[n - 1] && refusal.empty())
                refusal = "channel " + std::to_string(n) + " is disabled with " +
                          std::to_string(now.settings.g_nChipsInstalled) + " chips";
        }
    });
    if (outcome.kind == Outcome::Kind::Ok && !refusal.empty())
        return Refused(refusal);
    return outcome;
}

Outcome Instrument::SetPipeline(bool on) {
    std::lock_guard lock(m_lock);
    return Run([&] { m_session->SetPipelineMode(on); });
}

Outcome Instrument::SetChannelMap(std::optional<std::array<std::array<int, 3>, 2>> rows,
                                  std::optional<bool> remap) {
    std::lock_guard lock(m_lock);
    return Run([&] { m_session->SetChannelMap(rows, remap); });
}

Outcome Instrument::Temperature(float& celsius) {
    std::lock_guard lock(m_lock);
    const Outcome outcome = Run([&] { m_session->OnSensorTemp(); });
    celsius = m_session->Snapshot().sensorTemp;
    return outcome;
}

Outcome Instrument::SaveConfig() {
    std::lock_guard lock(m_lock);
    return Run([&] { m_session->SaveConfig(); });
}

std::vector<std::string> Instrument::Messages() {
    std::lock_guard lock(m_lock);
    return m_messages;
}

}  // namespace sorvain::python
