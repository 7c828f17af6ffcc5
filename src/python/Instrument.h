#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Session.h"
#include "frontend/InstrumentChoice.h"
#include "frontend/ProtocolRunner.h"
#include "frontend/RecordedTransport.h"
#include "output/OutputSet.h"
#include "python/FrameCollector.h"
#include "python/ModuleSink.h"
#include "python/RegionCollector.h"

namespace sorvain::python {

struct OpenOptions {
    InstrumentChoice choice;
    std::string device;      // path or serial number of the real instrument; empty: the first
    std::string recordFile;  // output reports are written here as reply-script lines
    std::string recordRepliesFile;  // input reports are written here as a replay file
    std::string configFile;         // empty: no Config.json is read or saved
    std::optional<int> timeoutMs;
};

// What went wrong in a call, for the module to raise or warn of: nothing, a refused argument,
// message boxes, no instrument, or a call made from inside the instrument's own callback.
struct Outcome {
    enum class Kind { Ok, Refused, Messages, NotDetected, Reentered };
    Kind kind = Kind::Ok;
    std::string text;                // the boxes' texts joined by newlines
    std::vector<std::string> boxes;  // each box's text
    // Said as warnings whatever the kind: what the call did was done, but not all of it.
    std::vector<std::string> warnings;
    static Outcome Ok() { return {}; }
};

// One capture or series call: its outcome and everything it took, handed over whole so that no
// later call can touch it.
struct Acquired {
    Outcome outcome;
    CallFrames frames;
    std::string seriesFile;  // the series file written, when one was asked for
};

// What a capture or series is asked for besides its count.
struct AcquireRequest {
    std::vector<OutputRequest> outputs;     // data files the run writes
    SeriesFilePlace seriesFile{false, {}};  // a series' text file only when asked for
    // Called after each chip frame, under the instrument's lock.
    std::function<void(const ChipShot&)> hook;
    // Asked now and then during a series' waits; false stops it.
    std::function<bool()> keepWaiting = [] { return true; };
};

// A protocol run: its outcome, and the frames of each step that took any (empty for others).
struct ProtocolResult {
    Outcome outcome;
    ProtocolOutcome run;
    std::vector<std::optional<CallFrames>> steps;
};

// What a protocol run is lent by its caller.
struct ProtocolRequest {
    std::filesystem::path base;  // the run folder is made below it
    std::function<bool(const std::string&)> confirm;
    std::function<void(const RunManifest&, size_t)> onStep;
    // Asked now and then during waits and series; false stops the run.
    std::function<bool()> keepWaiting = [] { return true; };
};

// One instrument session driven as the command line drives it: every call is the same Session
// call as the window's action, and any message box it shows is that call's failure. Calls are
// serialised whole, so several threads may share one instrument.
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

    // The same ranges as the command line's --frames, --count and --interval-ms.
    Acquired Capture(int frames, const AcquireRequest& request);
    Acquired Kinetic(int count, int intervalMs, const AcquireRequest& request);
    // Runs a protocol into a new run folder as sorvain-cli run does.
    ProtocolResult RunProtocol(const Protocol& protocol, const ProtocolRequest& request);
    // Ends the running capture or series after the chip exchange in hand; any thread may ask.
    void Stop();
    // True on the thread that runs this instrument's frame hook, while it runs.
    bool InCallback() const { return m_callbackThread.load() == std::this_thread::get_id(); }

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
    // Auto-exposure of the chips (empty: every ticked one) to target.
    Outcome AutoExpose(double target, const std::vector<int>& chips,
                       std::vector<ChipExposure>& chosen);
    // Saves to path, or to the Config.json given at opening when path is empty.
    Outcome SaveConfig(const std::string& path);

    // The regions of interest in use, as the Session keeps them.
    Outcome LoadRegions(const std::string& path);
    Outcome SaveRegions(const std::string& path);
    Outcome SetRegions(RegionSet set);
    Outcome SetBackground(bool seriesAverage);
    std::shared_ptr<const RegionSet> Regions();
    // What the fits in the results of the calls that follow are made of.
    Outcome SetFitOptions(const FitOptions& options);

    // Every message box shown so far, start-up's included.
    std::vector<std::string> Messages();

  private:
    // The lock for a call that only reads; none inside the frame hook, which holds it already.
    std::unique_lock<std::mutex> ReadLock();
    // Runs one session call under the lock; the boxes it shows become its outcome.
    Outcome Run(const std::function<void()>& call);
    Outcome Locked(const std::function<void()>& call);
    // A --record file that failed is said once, at the end of the call that found it.
    void SayRecordFailure(Outcome& outcome);
    Acquired Acquire(const AcquireRequest& request, bool series, RunRequest run,
                     const std::function<void()>& call);

    std::mutex m_lock;
    std::shared_ptr<RecordFiles> m_records = std::make_shared<RecordFiles>();
    std::vector<std::string> m_recordFailuresSaid;
    std::unique_ptr<Transport> m_device;
    ModuleSink m_sink;
    WaitedTimer m_timer;
    FrameCollector m_collector;
    RegionCollector m_regionCollector;
    std::vector<std::string> m_messages;
    std::unique_ptr<Session> m_session;
    std::function<void(const ChipShot&)> m_hook;
    std::atomic<bool> m_stopRequested = false;
    FitOptions m_stepFits;  // of the protocol step that takes frames now
    std::atomic<std::thread::id> m_callbackThread;
};

}  // namespace sorvain::python
