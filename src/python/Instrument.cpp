/*
 * Runs one instrument session for callers on several threads and turns what the session shows into
 * return values. A call that drives the session checks its arguments, is refused inside the frame
 * hook, takes m_lock and does its work through Run(), which gathers the message boxes left in
 * m_sink into an Outcome. Acquire() and RunProtocol() also set up the collectors before frames
 * come and empty them under the same hold of the lock. m_stopRequested is set without the lock, so
 * that Stop() can end a run that holds it.
 */
#include "python/Instrument.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "acquisition/ChipFrame.h"
#include "calibration/TrimJson.h"
#include "frontend/CommonOptions.h"
#include "frontend/SeriesTicks.h"
#include "sensor/DialogChecks.h"

namespace sorvain::python {
namespace {

// Waits that long between the ticks of a series, asking keepWaiting now and then.
constexpr std::chrono::milliseconds kWaitSlice(20);

// The command line's ranges for --frames, --count and --interval-ms.
constexpr int kMaxFrames = 1000000;
constexpr int kMaxIntervalMs = 86400000;

// Sleeps in short slices so that Ctrl+C or a stop is heard during a long interval.
class SlicedClock : public SystemSeriesClock {
  public:
    // Both arguments are kept as references, so they must outlive the clock. Kinetic() and
    // RunProtocol() pass the member flag and a function of the caller's request, which do.
    SlicedClock(std::atomic<bool>& stopRequested, const std::function<bool()>& keepWaiting)
        : m_stopRequested(stopRequested), m_keepWaiting(keepWaiting) {}
    void SleepUntil(TimePoint t) override {
        // With t 50 ms ahead this sleeps about 20, 20 and 10 ms and asks keepWaiting after each
        // slice. A time already past returns at once without asking.
        while (!m_stopRequested && Now() < t) {
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(t - Now(), kWaitSlice));
            // The answer goes into the shared flag and does not just end this wait, so the loop
            // that runs the series ends as well.
            if (!m_keepWaiting())
                m_stopRequested = true;
        }
    }

  private:
    std::atomic<bool>& m_stopRequested;
    const std::function<bool()>& m_keepWaiting;
};

Outcome Refused(std::string text) {
    return {Outcome::Kind::Refused, std::move(text), {}, {}};
}

Outcome Reentered() {
    return {Outcome::Kind::Reentered,
            "only the settings and stop() may be used from inside an on_frame callback",
            {},
            {}};
}

}  // namespace

// An early return leaves m_session null, and apart from Stop() the methods use it unchecked, so an
// Instrument whose outcome is Refused must be dropped. The device is made before the record files
// are opened, so a refused choice opens none.
Instrument::Instrument(const OpenOptions& options, Outcome& outcome) {
    std::string error;
    std::unique_ptr<Transport> device = MakeTransport(options.choice, error);
    if (!device) {
        outcome = Refused(error);
        return;
    }
    if (!m_records->Open({options.recordFile, options.recordRepliesFile}, error)) {
        outcome = Refused(error);
        return;
    }
    // The wrapper takes over the device and shares m_records, which stays here so that
    // SayRecordFailure() can ask it for failures. The session gets plain references to the
    // members, which are declared before m_session and so are destroyed after it.
    m_device = std::make_unique<RecordedTransport>(std::move(device), m_records);
    Transport* transport = m_device.get();
    // Config.json only where the caller says: the interpreter's folder is not the program's.
    SessionOptions session;
    session.configPath = options.configFile;
    session.workingDir = std::filesystem::current_path();
    session.device = options.device;
    if (options.timeoutMs)
        session.readTimeoutMs = *options.timeoutMs;
    m_session = std::make_unique<Session>(*transport, m_sink, m_timer, session);
    m_session->AddFrameListener(m_collector);
    // This may fire in the middle of a run, while its thread holds m_lock; Stop() does not take
    // that lock, so it can be called from here.
    m_collector.onMemoryShort = [this] { Stop(); };
    m_session->AddFrameListener(m_regionCollector);
    // m_hook is set only while Acquire() runs, so frames of start-up, a protocol or an
    // auto-exposure reach the collector but call no hook. The thread id is stored just around the
    // hook, which is how InCallback() knows a call that comes from inside it.
    m_collector.onFrame = [this](const ChipShot& shot) {
        if (!m_hook)
            return;
        m_callbackThread = std::this_thread::get_id();
        m_hook(shot);
        m_callbackThread = std::thread::id();
    };
    // Start-up only informs: its boxes are kept, not raised.
    m_session->StartUp();
    m_messages = std::move(m_sink.messages);
    m_sink.messages.clear();
    // A missing instrument is an outcome and not a failure of the constructor: the session exists
    // and the caller decides. The record failures are added afterwards, because this assignment
    // replaces the whole outcome, warnings included.
    outcome = m_session->DeviceAttached()
                  ? Outcome::Ok()
                  : Outcome{Outcome::Kind::NotDetected, m_sink.deviceStatus, {}, {}};
    SayRecordFailure(outcome);
}

void Instrument::SayRecordFailure(Outcome& outcome) {
    // A record file cut short is said once, at the call it happened in.
    for (const std::string& failure : m_records->Failures()) {
        // Failures are told apart by their text, so one that is listed again at a later call is
        // passed over.
        if (std::find(m_recordFailuresSaid.begin(), m_recordFailuresSaid.end(), failure) !=
            m_recordFailuresSaid.end())
            continue;
        m_recordFailuresSaid.push_back(failure);
        outcome.warnings.push_back(failure);
        m_messages.push_back(failure);
    }
}

// The caller must hold m_lock, since m_sink and m_messages are shared by all calls. A call that
// shows no box gives Ok; the boxes "A" and "B" give kind Messages, two entries in boxes and the
// text "A\nB", and both are added to the history that Messages() returns.
Outcome Instrument::Run(const std::function<void()>& call) {
    call();
    Outcome outcome;
    if (!m_sink.messages.empty()) {
        outcome = {Outcome::Kind::Messages, {}, std::move(m_sink.messages), {}};
        m_sink.messages.clear();
    }
    for (const std::string& text : outcome.boxes) {
        outcome.text += (outcome.text.empty() ? "" : "\n") + text;
        m_messages.push_back(text);
    }
    SayRecordFailure(outcome);
    return outcome;
}

Outcome Instrument::Locked(const std::function<void()>& call) {
    // The hook's thread already holds m_lock, and a std::mutex cannot be locked twice by one
    // thread, so this test has to come before the lock.
    if (InCallback())
        return Reentered();
    std::lock_guard lock(m_lock);
    return Run(call);
}

// The caller must keep the result in a named variable: the lock lasts as long as that object, and
// the value returned is built before it goes. Inside the hook an empty lock is enough, as the
// thread reads under the lock its run holds.
std::unique_lock<std::mutex> Instrument::ReadLock() {
    if (InCallback())
        return {};
    return std::unique_lock(m_lock);
}

// Outputs open and close around the run as the command line's do; what was taken is handed
// over before the lock is let go, so a call from another thread cannot mix its frames in.
Acquired Instrument::Acquire(const AcquireRequest& request, bool series, RunRequest run,
                             const std::function<void()>& call) {
    if (InCallback())
        return {Reentered(), {}, {}};
    std::lock_guard lock(m_lock);
    // One copy of the settings, taken before the run, serves the chip list, the frame width, the
    // fits and the provenance lines, so these agree with each other.
    OutputRun start = m_session->CurrentRun();
    start.series = series;
    start.request = run;
    // The chips asked for, as the TIFF stack lays out its channels.
    std::vector<int> chips;
    // With two chips installed and channels 1, 3 and 4 ticked the list is just chip 1, because
    // ticks beyond the installed chips do not count.
    for (int chip = 1; chip <= start.settings.chipsInstalled && chip <= 4; ++chip)
        if (start.settings.channels[static_cast<size_t>(chip - 1)])
            chips.push_back(chip);
    m_collector.Reset(chips, FrameWidthFor(start.settings.frameSizeRadio));
    m_hook = request.hook;
    // Cleared only once the lock is held, so that a call waiting its turn cannot undo a stop meant
    // for the run before it.
    m_stopRequested = false;
    Acquired acquired;
    m_regionCollector.Begin(start.regionStatistics, start.start);
    m_session->SetSeriesFile(request.seriesFile);
    // Opening and closing the outputs belongs inside Run(), so that a box either of them shows
    // becomes part of this call's outcome.
    acquired.outcome = Run([&] {
        m_session->OpenOutputs(request.outputs, start);
        call();
        m_session->CloseOutputs();
    });
    // Without a path of the caller's the session's own name for the file is read back, still under
    // the lock, before another series can change it.
    if (series && request.seriesFile.write)
        acquired.seriesFile = request.seriesFile.path.empty() ? m_session->Snapshot().seriesFile
                                                              : request.seriesFile.path.string();
    m_hook = nullptr;
    acquired.frames = m_collector.Take();
    // The fits are asked for before Take() hands the regions over; RunProtocol() keeps the same
    // order.
    acquired.frames.fits = m_regionCollector.Fits(start.fits);
    acquired.frames.fitOptions = start.fits;
    acquired.frames.regions = m_regionCollector.Take();
    acquired.frames.run = RunInfoLines(start.info, run, start.settings, start.start.wall);
    return acquired;
}

Instrument::Info Instrument::GetInfo() {
    const auto lock = ReadLock();
    return {m_sink.deviceStatus, m_session->CalibrationStatus(), m_session->FirmwareText()};
}

std::string Instrument::TrimJson() {
    const auto lock = ReadLock();
    return TrimStoreJson(m_session->TrimStore(), TrimSourceName(m_session->CalibrationSource()),
                         m_session->CalibrationStatus());
}

Acquired Instrument::Capture(int frames, const AcquireRequest& request) {
    if (frames < 1 || frames > kMaxFrames)
        return {Refused("frames takes a number from 1 to " + std::to_string(kMaxFrames)), {}, {}};
    RunRequest run;
    run.count = frames;
    return Acquire(request, false, run, [&] {
        // The flag is looked at between captures, so a stop keeps the frames already collected and
        // starts no further capture.
        for (int n = 0; n < frames && !m_stopRequested; ++n)
            m_session->Capture();
    });
}

Acquired Instrument::Kinetic(int count, int intervalMs, const AcquireRequest& request) {
    if (count < 1 || count > kMaxFrames)
        return {Refused("count takes a number from 1 to " + std::to_string(kMaxFrames)), {}, {}};
    if (intervalMs < 0 || intervalMs > kMaxIntervalMs)
        return {Refused("interval_ms takes a number of milliseconds from 0 to " +
                        std::to_string(kMaxIntervalMs)),
                {},
                {}};
    RunRequest run;
    run.count = count;
    run.intervalMs = intervalMs;
    SlicedClock clock(m_stopRequested, request.keepWaiting);
    return Acquire(request, true, run, [&] {
        RunSeries(*m_session, m_timer, count, std::chrono::milliseconds(intervalMs), clock,
                  [this] { return !m_stopRequested; });
    });
}

ProtocolResult Instrument::RunProtocol(const Protocol& protocol, const ProtocolRequest& request) {
    if (InCallback())
        return {Reentered(), {}, {}};
    std::lock_guard lock(m_lock);
    m_stopRequested = false;
    ProtocolResult result;
    // One slot for each step, so that result.steps[i] belongs to protocol.steps[i]; a slot stays
    // empty when its step takes no frames or never starts.
    result.steps.resize(protocol.steps.size());
    SlicedClock clock(m_stopRequested, request.keepWaiting);
    ProtocolHooks hooks;
    hooks.confirm = request.confirm;
    hooks.keepRunning = [this] { return !m_stopRequested; };
    // Each step that takes frames gathers them as a capture or series call does.
    hooks.progress = [&](const RunManifest& manifest, size_t i) {
        const ProtocolStep::Kind kind = protocol.steps[i].kind;
        if (kind == ProtocolStep::Kind::Capture || kind == ProtocolStep::Kind::Series) {
            // The collectors are set up afresh when a step begins to run, so frames of one step do
            // not end up in the next one's result.
            if (manifest.steps[i].state == "running") {
                const OutputRun start = m_session->CurrentRun();
                std::vector<int> chips;
                for (int chip = 1; chip <= start.settings.chipsInstalled && chip <= 4; ++chip)
                    if (start.settings.channels[static_cast<size_t>(chip - 1)])
                        chips.push_back(chip);
                m_collector.Reset(chips, FrameWidthFor(start.settings.frameSizeRadio));
                m_regionCollector.Begin(start.regionStatistics, start.start);
                m_stepFits = start.fits;
            } else if (!result.steps[i] && !manifest.steps[i].started.empty()) {
                CallFrames frames = m_collector.Take();
                frames.fits = m_regionCollector.Fits(m_stepFits);
                frames.fitOptions = m_stepFits;
                frames.regions = m_regionCollector.Take();
                result.steps[i] = std::move(frames);
            }
        }
        if (request.onStep)
            request.onStep(manifest, i);
    };
    // As a series call without a series file: the run folder holds what the protocol asks for.
    m_session->SetSeriesFile({false, {}});
    result.outcome = Run([&] {
        result.run =
            sorvain::RunProtocol(*m_session, m_timer, clock, protocol, request.base, hooks);
    });
    return result;
}

// Takes no m_lock, because the run it is to end holds that until it returns. The null test covers
// an Instrument whose constructor returned early.
void Instrument::Stop() {
    m_stopRequested = true;
    // No further chip is asked for: a long exchange of several chips ends at the one running.
    if (m_session)
        m_session->RequestStop();
}

SessionSnapshot Instrument::Snapshot() {
    const auto lock = ReadLock();
    return m_session->Snapshot();
}

Outcome Instrument::SetIntTime(int channel, const std::string& text) {
    // Checked as the dialog checks its edit on OK.
    const Checked<float> checked = CheckIntTimeText(text);
    if (!checked.value)
        return Refused(checked.message);
    return Locked([&] { m_session->OnSetIntTime(channel, checked.value); });
}

Outcome Instrument::SetBinning(int channel, int value) {
    // Refused before the lock is asked for, so a wrong value does not wait for a running series.
    // The channel is passed on as it is: the module's ChannelValues has checked it.
    if (value < 0 || value > 15)
        return Refused("binning takes a value from 0 to 15");
    return Locked([&] { m_session->OnBinningSelected(channel, value); });
}

Outcome Instrument::SetGain(bool high) {
    return Locked([&] { m_session->SetGain(high ? 1 : 0); });
}

Outcome Instrument::SetFrameSize(int edge) {
    if (edge != 12 && edge != 24)
        return Refused("frame_size takes 12 or 24");
    return Locked([&] { m_session->SetFrameSize(edge == 12 ? 0 : 1); });
}

Outcome Instrument::SetChannels(const std::vector<int>& channels) {
    // A channel named twice counts once, and an empty list unticks every box.
    std::array<bool, 4> wanted{};
    for (int n : channels) {
        if (n < 1 || n > 4)
            return Refused("channels are numbered 1 to 4");
        wanted[n - 1] = true;
    }
    if (InCallback())
        return Reentered();
    std::lock_guard lock(m_lock);
    // Compared under the same hold of the lock as the clicks, so no other thread can change the
    // ticks in between. With 1 and 2 ticked and 2 and 3 wanted, box 1 is unticked, 2 left alone
    // and 3 ticked.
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
    // A message box outranks a disabled channel. The refusal names the first such channel, and the
    // boxes that could be changed stay changed.
    if (outcome.kind == Outcome::Kind::Ok && !refusal.empty())
        return Refused(refusal);
    return outcome;
}

Outcome Instrument::SetPipeline(bool on) {
    return Locked([&] { m_session->SetPipelineMode(on); });
}

Outcome Instrument::SetChannelMap(std::optional<std::array<std::array<int, 3>, 2>> rows,
                                  std::optional<bool> remap) {
    return Locked([&] { m_session->SetChannelMap(rows, remap); });
}

Outcome Instrument::Temperature(float& celsius) {
    if (InCallback())
        return Reentered();
    std::lock_guard lock(m_lock);
    const Outcome outcome = Run([&] { m_session->OnSensorTemp(); });
    // Read before the lock is let go, so the value is the one this call measured and not another
    // thread's.
    celsius = m_session->Snapshot().sensorTemp;
    return outcome;
}

Outcome Instrument::AutoExpose(double target, const std::vector<int>& chips,
                               std::vector<ChipExposure>& chosen) {
    for (int chip : chips)
        if (chip < 1 || chip > 4)
            return Refused("chips are numbered 1 to 4");
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    if (!(target > 0.0 && target < 1.0))
        return Refused("target takes a fraction of full scale above 0 and below 1");
    AutoExposureRequest request;
    request.limits.target = target;
    request.chips = chips;
    return Locked([&] { chosen = m_session->AutoExpose(request); });
}

Outcome Instrument::SaveConfig(const std::string& path) {
    if (path.empty() && m_session->ConfigPath().empty())
        return Refused(
            "no Config.json was named: pass save_config(path), or config=PATH when opening");
    if (InCallback())
        return Reentered();
    std::lock_guard lock(m_lock);
    return Run([&] {
        m_session->SaveConfigAs(path.empty() ? m_session->ConfigPath()
                                             : std::filesystem::path(path));
    });
}

std::vector<std::string> Instrument::Messages() {
    const auto lock = ReadLock();
    return m_messages;
}

Outcome Instrument::LoadRegions(const std::string& path) {
    return Locked([&] { m_session->LoadRegions(path); });
}

Outcome Instrument::SetFitOptions(const FitOptions& options) {
    return Locked([&] { m_session->SetFitOptions(options); });
}

Outcome Instrument::SaveRegions(const std::string& path) {
    return Locked([&] { m_session->SaveRegions(path); });
}

Outcome Instrument::SetRegions(RegionSet set) {
    // Locked() runs the function at most once, so the set can be moved out of the parameter.
    return Locked([&] { m_session->SetRegions(std::move(set)); });
}

Outcome Instrument::SetBackground(bool seriesAverage) {
    return Locked([&] {
        m_session->SetBackground(seriesAverage ? Session::BackgroundFrom::SeriesAverage
                                               : Session::BackgroundFrom::LastFrame);
    });
}

std::shared_ptr<const RegionSet> Instrument::Regions() {
    const auto lock = ReadLock();
    // The shared pointer keeps this set alive after the lock is gone, so the caller can read it
    // without holding anything.
    return m_session->Regions();
}

}  // namespace sorvain::python
