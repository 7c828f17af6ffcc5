#pragma once

#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Session.h"
#include "frontend/InstrumentChoice.h"
#include "protocol/ScriptedTransport.h"
#include "python/FrameCollector.h"
#include "python/ModuleSink.h"

namespace sorvain::python {

struct OpenOptions {
    InstrumentChoice choice;
    std::string recordFile;  // output reports are written here as reply-script lines
    std::string configFile;  // empty: where the command line finds Config.json
    std::optional<int> timeoutMs;
};

// What went wrong in a call, for the module to raise: nothing, a refused argument, message
// boxes, or no instrument.
struct Outcome {
    enum class Kind { Ok, Refused, Messages, NotDetected };
    Kind kind = Kind::Ok;
    std::string text;
    static Outcome Ok() { return {}; }
};

// One instrument session driven as the command line drives it: every call is the same Session
// call as the window's action, and any message box it shows is that call's failure. Calls are
// serialised, so several threads may share one instrument.
class Instrument {
  public:
    // Opens and starts up; the outcome says NotDetected when no instrument answered.
    Instrument(const OpenOptions& options, Outcome& outcome);
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    struct Info {
        std::string deviceStatus;
        std::string calibrationStatus;
        std::string firmware;
    };
    Info GetInfo();
    std::string TrimJson();

    // Called after each chip frame; false stops the call at the end of the current capture.
    using FrameHook = std::function<bool(const ChipShot&)>;
    Outcome Capture(int frames, const FrameHook& hook);
    Outcome Kinetic(int count, int intervalMs, const FrameHook& hook,
                    const std::function<bool()>& keepWaiting);
    const FrameCollector& Collected() const { return m_collector; }

    SessionSnapshot Snapshot();
    Outcome SetIntTime(int channel, const std::string& text);
    Outcome SetBinning(int channel, int value);
    Outcome SetGain(bool high);
    Outcome SetFrameSize(int edge);
    Outcome SetChannels(const std::vector<int>& channels);
    Outcome SetPipeline(bool on);
    Outcome SetChannelMap(std::optional<std::array<std::array<int, 3>, 2>> rows,
                          std::optional<bool> remap);
    Outcome Temperature(float& celsius);
    Outcome SaveConfig();

    // Every message box shown so far, start-up's included.
    std::vector<std::string> Messages();

  private:
    // Runs one session call under the lock; the boxes it shows become its outcome.
    Outcome Run(const std::function<void()>& call);

    std::mutex m_lock;
    std::unique_ptr<Transport> m_device;
    std::unique_ptr<std::ofstream> m_record;
    std::unique_ptr<RecordingTransport> m_recorder;
    ModuleSink m_sink;
    WaitedTimer m_timer;
    FrameCollector m_collector;
    std::vector<std::string> m_messages;
    std::unique_ptr<Session> m_session;
    FrameHook m_hook;
    bool m_stopRequested = false;
};

}  // namespace sorvain::python
