/*
 * Runs a protocol's steps in order on a session and fills a run folder with a manifest, the
 * protocol as run, a copy of the session's output and the captured files. RunProtocol makes the
 * folder and hands over to Runner, whose Run loop calls RunStep, which has Perform do the work and
 * then judges it. Problems come back as sentences, empty for none, while stops travel through
 * m_stopped and m_cutShort. A step is done only if no problem came back, the session's health got
 * no worse, no message was shown and nothing stopped it. The first step not done ends the run.
 */
#include "frontend/ProtocolRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <utility>

#include "app/Session.h"
#include "frontend/Headless.h"
#include "frontend/SeriesTicks.h"
#include "output/OutputModule.h"
#include "output/RunInfo.h"
#include "output/Sha256.h"
#include "sensor/SettingsTable.h"

namespace sorvain {
namespace {

// A wait is cut into slices this long, so that a stop is heard soon.
constexpr std::chrono::milliseconds kWaitSlice(20);

// Wall-clock text for the manifest only; frame times and waits are measured on other clocks.
std::string Now() {
    return IsoTime(std::chrono::system_clock::now());
}

// What went worse between two readings of the session's health, as one sentence.
std::string HealthProblem(const RunHealth& before, const RunHealth& after) {
    std::string problem;
    // The counts run on over the whole session, so only their growth matters: 2 incomplete frames
    // before and 5 after give "3 incomplete frames". Several kinds are joined with commas.
    auto add = [&problem](int32_t count, const char* what) {
        if (count > 0)
            problem += (problem.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(after.linkFailures - before.linkFailures, "failed reads or writes of the instrument");
    add(after.errorReplies - before.errorReplies, "error replies of the instrument");
    add(after.incompleteFrames - before.incompleteFrames, "incomplete frames");
    add(after.writeFailures - before.writeFailures, "output files not written whole");
    return problem;
}

// One row of the settings table set as its own control would set it; a problem, or empty.
std::string ApplySetting(Session& session, const std::string& key, double value) {
    const int number = static_cast<int>(value);
    const char last = key.back();
    // The channel is the key's last digit, so "TxBin3" gives 3; a key that ends in anything but 1
    // to 4 gives 0, which the branches without a channel ignore. The key must not be empty, as
    // back() reads its last character.
    const int channel = last >= '1' && last <= '4' ? last - '0' : 0;
    const Settings& now = session.CurrentSettings();
    if (key.starts_with("IntTimeCh")) {
        session.OnSetIntTime(channel, static_cast<float>(value));
    } else if (key == "GainMode") {
        session.SetGain(number != 0 ? 0 : 1);  // the mode is "low gain"
    } else if (key.starts_with("TxBin")) {
        session.OnBinningSelected(channel, number);
    } else if (key == "FrameSize") {
        session.SetFrameSize(number);
    } else if (key.starts_with("ChanMask")) {
        // A refusal counts only when the channel was to be switched on; one that cannot be
        // switched off is passed over.
        if (!session.SetChannel(channel, number != 0) && number != 0)
            return "channel " + std::to_string(channel) + " is disabled with " +
                   std::to_string(now.g_nChipsInstalled) + " chips";
    } else if (key == "PipeMode") {
        session.SetPipelineMode(number != 0);
    } else if (key == "KineCount") {
        // Count and interval are set by one call, so this branch and the next each pass the other
        // value on from the settings in force.
        session.OnKineticPropertiesOk(now.g_nKineticInterval, number);
    } else if (key == "KineTime") {
        session.OnKineticPropertiesOk(number, now.g_nKineticMaxCount);
    } else if (key == "ContrastSliderPos") {
        // Any key not matched above is tried as a display option, and the session's refusal
        // becomes the problem.
        session.SetContrast(number);
    } else if (!session.SetDisplayOption(key, number != 0)) {
        return key + " cannot be set";
    }
    return {};
}

// The first problem ends the step, and what was set before it stays set. The rows go first, so the
// channels, frame size and gain win over a row for the same thing.
std::string ApplySettings(Session& session, const ProtocolStep& step) {
    for (const auto& [key, value] : step.settings)
        if (std::string problem = ApplySetting(session, key, value); !problem.empty())
            return problem;
    if (step.channels) {
        // The list is the whole selection, not an addition: with 1 and 2 selected, a list of 1 and
        // 3 leaves 1 alone, switches 2 off and 3 on, and leaves 4 off.
        for (int n = 1; n <= 4; ++n) {
            const bool wanted =
                std::find(step.channels->begin(), step.channels->end(), n) != step.channels->end();
            if (wanted == (session.CurrentSettings().g_bChanSelected[n - 1] != 0))
                continue;
            if (std::string problem =
                    ApplySetting(session, "ChanMask" + std::to_string(n), wanted ? 1 : 0);
                !problem.empty())
                return problem;
        }
    }
    if (step.frameSize)
        session.SetFrameSize(*step.frameSize == 12 ? 0 : 1);
    if (step.highGain)
        session.SetGain(*step.highGain ? 1 : 0);
    return {};
}

// Counts a step's captures, and notes a series whose frames take longer than its interval, as
// the window's status bar does: such a series runs late, its frames one after the other.
class StepWatch : public FrameListener {
  public:
    explicit StepWatch(int intervalMs) : m_intervalMs(intervalMs) {}
    void OnCaptureBegun(const CaptureBegun&) override {
        // The steady clock keeps a change of the system time out of the measured duration.
        m_begun = std::chrono::steady_clock::now();
    }
    void OnCaptureFinished(const CaptureFinished&) override {
        const auto took = std::chrono::steady_clock::now() - m_begun;
        // Only the slowest frame is kept, as one frame over the interval is enough for the note.
        m_longest = std::max(m_longest, took);
        ++m_captures;
    }
    int Captures() const { return m_captures; }
    // The note, or empty when every frame fitted in the interval.
    std::string Note() const {
        const double seconds = std::chrono::duration<double>(m_longest).count();
        // An interval of 0 asks for no pacing, so no frame can be late. With 2000 ms and a slowest
        // frame of 2.5 s the note is written; at exactly 2.0 s it is not.
        if (m_intervalMs <= 0 || seconds * 1000.0 <= m_intervalMs)
            return {};
        char text[160];
        std::snprintf(text, sizeof text,
                      "One frame takes %.1f s, longer than the series interval of %.1f s: frames "
                      "follow each other without a pause",
                      seconds, m_intervalMs / 1000.0);
        return text;
    }

  private:
    int m_intervalMs;
    std::chrono::steady_clock::time_point m_begun;
    std::chrono::steady_clock::duration m_longest{};
    int m_captures = 0;  // finished
};

// Carries out one run. It keeps references to everything it is given, so these must outlive it,
// and it writes its results straight into the caller's outcome.
class Runner {
  public:
    Runner(Session& session, WaitedTimer& timer, SeriesClock& clock, const Protocol& protocol,
           const RunFolder& folder, const ProtocolHooks& hooks, ProtocolOutcome& outcome)
        : m_session(session),
          m_timer(timer),
          m_clock(clock),
          m_protocol(protocol),
          m_folder(folder),
          m_hooks(hooks),
          m_outcome(outcome),
          m_chosen(protocol.steps.size()) {}

    void Run() {
        RunManifest& m = m_outcome.manifest;
        m.name = m_protocol.name;
        m.protocolFile = m_protocol.file.string();
        // The hash is of the text as read, not of the copy in the run folder, which gains the
        // chosen times.
        m.protocolSha256 = Sha256Hex(m_protocol.text);
        const OutputRun now = m_session.CurrentRun();
        m.provenance = RunInfoLines(now.info, {}, now.settings, now.start.wall);
        m.started = IsoTime(now.start.wall);
        // Every step gets its record up front, so index i means the same step in the protocol and
        // the manifest, and steps never reached are listed too. The list does not grow afterwards,
        // which keeps RunStep's reference into it valid.
        for (const ProtocolStep& step : m_protocol.steps) {
            ManifestStep record;
            record.kind = StepKindName(step.kind);
            m.steps.push_back(std::move(record));
        }
        // Written before the first step, still without chosen times, so that a run cut off early
        // has its protocol beside its results.
        WriteProtocolAsRun();
        // A failure to open this file does not stop the run, but the error it leaves keeps the
        // outcome from being clean.
        std::ofstream output(m_folder.Path() / kRunOutputName, std::ios::binary);
        if (!output)
            m_outcome.error =
                "Can't write \"" + (m_folder.Path() / kRunOutputName).string() + "\".";
        // Flushing each piece keeps the file current while a step is running. The second callback
        // gathers shown messages, which RunStep treats as failures.
        m_session.CopyOutputTo({[&output](std::string_view text) {
                                    output.write(text.data(),
                                                 static_cast<std::streamsize>(text.size()));
                                    output.flush();
                                },
                                [this](const std::string& text) { m_messages.push_back(text); }});
        Save(0);
        std::string end = "completed";
        for (size_t i = 0; i < m_protocol.steps.size(); ++i) {
            // A stopped step and a failed one both end the loop; the step's own state decides
            // which word the whole run gets.
            if (!RunStep(i)) {
                end = m.steps[i].state == "stopped" ? "stopped" : "failed";
                break;
            }
        }
        m.state = end;
        // The callbacks refer to the local stream and to this object, so they must be taken off
        // the session before either is gone.
        m_session.CopyOutputTo({});
        m.ended = Now();
        WriteProtocolAsRun();
        Save(m_protocol.steps.size() - 1);
        // Judged after the last Save, so that a failure to write the final manifest counts as
        // well.
        m_outcome.clean = m.state == "completed" && m_outcome.error.empty();
    }

  private:
    bool KeepRunning() const { return m_hooks.keepRunning(); }

    // The manifest is written at each call, even after an earlier failure; only the first error is
    // kept. The progress hook is told whether or not the write succeeded.
    void Save(size_t step) {
        if (const std::error_code ec =
                m_folder.Write(kManifestName, ManifestJson(m_outcome.manifest));
            ec && m_outcome.error.empty())
            m_outcome.error = "Can't write \"" + (m_folder.Path() / kManifestName).string() +
                              "\": " + ec.message() + ".";
        if (m_hooks.progress)
            m_hooks.progress(m_outcome.manifest, step);
    }

    void WriteProtocolAsRun() {
        if (const std::error_code ec =
                m_folder.Write(kRunProtocolName, ProtocolAsRun(m_protocol, m_chosen));
            ec && m_outcome.error.empty())
            m_outcome.error = "Can't write \"" + (m_folder.Path() / kRunProtocolName).string() +
                              "\": " + ec.message() + ".";
    }

    // False when the run ends with this step.
    bool RunStep(size_t i) {
        ManifestStep& record = m_outcome.manifest.steps[i];
        const ProtocolStep& step = m_protocol.steps[i];
        // Taken before the manifest is saved, as Wait counts from this moment.
        m_stepBegan = m_clock.Now();
        // Such a step gets no start or end time, and its state reaches the file with the Save at
        // the end of Run.
        if (!KeepRunning()) {
            record.state = "stopped";
            record.outcome = "stopped before it began";
            return false;
        }
        record.state = "running";
        record.started = Now();
        Save(i);
        // Cleared for each step, so that a message is not held against a later one.
        m_messages.clear();
        const RunHealth before = m_session.Health();
        // The checks that follow run from the most specific cause to the least, and the first one
        // found is reported: the step's own problem, then health, then a message, then an early
        // end.
        std::string problem = Perform(i, step, record);
        if (problem.empty())
            problem = HealthProblem(before, m_session.Health());
        if (problem.empty() && !m_messages.empty())
            problem = "a message was shown: " + m_messages.front();
        // Cut short without a failure: stopped from the window's series controls.
        if (problem.empty() && !m_cutShort.empty()) {
            m_stopped = true;
            problem = std::exchange(m_cutShort, {});
        }
        // A stop outranks a failure, yet the problem is kept in the outcome: a series ended early
        // reads "stopped: stopped after 4 of 10 frames".
        const bool stopped = !KeepRunning() || m_stopped;
        record.messages = m_messages;
        record.ended = Now();
        record.state = stopped ? "stopped" : problem.empty() ? "done" : "failed";
        record.outcome = stopped ? "stopped" + (problem.empty() ? "" : ": " + problem) : problem;
        if (step.kind == ProtocolStep::Kind::AutoExposure)
            WriteProtocolAsRun();
        Save(i);
        return record.state == "done";
    }

    // Returns the step's problem, or empty. Empty alone does not mean done, since a stop may be
    // noted in m_stopped or m_cutShort instead.
    std::string Perform(size_t i, const ProtocolStep& step, ManifestStep& record) {
        switch (step.kind) {
            case ProtocolStep::Kind::Settings:
                return ApplySettings(m_session, step);
            case ProtocolStep::Kind::AutoExposure:
                return AutoExpose(i, step, record);
            case ProtocolStep::Kind::Regions:
                return m_session.SetRegions(*step.regions) ? "" : "the regions cannot be used";
            case ProtocolStep::Kind::Background:
                if (step.backgroundFrames > 0)
                    Series(step.backgroundFrames, 0);
                // After a stop during its own frames the step leaves the session's background as
                // it was.
                if (m_stopped)
                    return {};
                return m_session.SetBackground(Session::BackgroundFrom::SeriesAverage)
                           ? ""
                           : "no background could be taken";
            case ProtocolStep::Kind::Capture:
            case ProtocolStep::Kind::Series:
                return TakeFrames(i, step, record);
            case ProtocolStep::Kind::Wait:
                Wait(step.seconds);
                return {};
            case ProtocolStep::Kind::Prompt:
                // Without a confirm hook nobody can answer, so a prompt then stops the run just as
                // a refusal does.
                if (!m_hooks.confirm || !m_hooks.confirm(step.text)) {
                    m_stopped = true;
                    return "the prompt was not confirmed";
                }
                return {};
        }
        return {};
    }

    std::string AutoExpose(size_t i, const ProtocolStep& step, ManifestStep& record) {
        AutoExposureRequest request;
        request.limits = step.limits;
        request.chips = step.chips;
        const std::vector<ChipExposure> chosen = m_session.AutoExpose(request);
        if (chosen.empty()) {
            // No result has two causes: a stop from either side makes the step stopped, otherwise
            // it counts as failed.
            m_stopped = m_session.StopRequested() || !KeepRunning();
            return "no time was chosen";
        }
        std::string problem;
        for (const ChipExposure& e : chosen) {
            char line[96];
            std::snprintf(line, sizeof line, "chip %d: %.4g ms, peak %.3f of full scale, %d trials",
                          e.chip, e.ms, e.peak.value_or(0.0), e.trials);
            // The manifest gets rounded text, such as "chip 2: 150 ms, peak 0.800 of full scale, 4
            // trials", while m_chosen keeps the unrounded time for the protocol as run. Both are
            // noted even for a chip whose search did not reach its goal, which then fails the
            // step.
            record.chosen.push_back(line);
            m_chosen[i].emplace_back(e.chip, e.ms);
            if (e.end != ExposureEnd::Reached)
                problem += (problem.empty() ? "" : "; ") + std::string("chip ") +
                           std::to_string(e.chip) + ": " + ExposureEndText(e.end, step.limits);
        }
        return problem;
    }

    void Series(int count, int intervalMs) {
        // The window's own Stop asks the session alone; the series then ends as it would.
        RunSeries(m_session, m_timer, count, std::chrono::milliseconds(intervalMs), m_clock,
                  [this] { return KeepRunning() && !m_session.StopRequested(); });
        // Only the hook's stop is noted here; TakeFrames finds the window's stop by counting
        // frames.
        m_stopped = !KeepRunning();
    }

    std::string TakeFrames(size_t i, const ProtocolStep& step, ManifestStep& record) {
        const bool series = step.kind == ProtocolStep::Kind::Series;
        // A list given in the step is taken as it stands, even an empty one. Only the default set
        // gains regions, and only while the session has some.
        std::vector<std::string> ids =
            step.outputs.value_or(std::vector<std::string>{"csv", "tiff"});
        if (!step.outputs && m_session.Regions() && !m_session.Regions()->regions.empty())
            ids.push_back("regions");
        const std::string stem =
            m_folder.StepStem(i, m_protocol.steps.size(), StepKindName(step.kind));
        std::vector<OutputRequest> requests;
        for (const std::string& id : ids)
            requests.push_back({id, m_folder.Path() / (stem + FindOutputKind(id)->extensions[0])});
        RunRequest request;
        request.count = step.count;
        if (series)
            request.intervalMs = step.intervalMs;
        // The outputs are open before the first frame and closed after the last one, and
        // OutputsWritten is asked only after the closing.
        m_session.OpenOutputs(requests, series, request);
        StepWatch watch(series ? step.intervalMs : 0);
        m_session.AddFrameListener(watch);
        if (series) {
            Series(step.count, step.intervalMs);
        } else {
            // Single captures follow each other without an interval, and the hook is asked before
            // each one.
            for (int n = 0; n < step.count && KeepRunning(); ++n)
                m_session.Capture();
            m_stopped = !KeepRunning();
        }
        // The watch is a local object, so the session must let go of it before this method
        // returns.
        m_session.RemoveFrameListener(watch);
        m_session.CloseOutputs();
        if (std::string note = watch.Note(); !note.empty())
            record.notes.push_back(std::move(note));
        for (const std::filesystem::path& path : m_session.OutputsWritten())
            record.files.push_back(m_folder.Describe(path));
        // A series the window's own Stop or Cancel ended is a stopped step as well.
        if (watch.Captures() < step.count && !m_stopped) {
            // Left for RunStep, which uses it only if nothing failed; a shortfall that comes with
            // failed reads is thus reported as a failure, not a stop.
            m_cutShort = "stopped after " + std::to_string(watch.Captures()) + " of " +
                         std::to_string(step.count) + " frames";
        }
        return {};
    }

    // Waits to an absolute deadline from the moment the step began, so that writing the
    // manifest or any other work at its start never shifts what follows.
    void Wait(double seconds) {
        const auto due = m_stepBegan + std::chrono::duration_cast<SeriesClock::TimePoint::duration>(
                                           std::chrono::duration<double>(seconds));
        // The hook is asked before each slice, and the last slice is cut to the deadline: 0.05 s
        // is slept as 20, 20 and 10 ms. If the deadline has already passed, there is no sleep.
        while (KeepRunning() && m_clock.Now() < due)
            m_clock.SleepUntil(std::min(due, m_clock.Now() + kWaitSlice));
        m_stopped = !KeepRunning();
    }

    Session& m_session;
    WaitedTimer& m_timer;
    SeriesClock& m_clock;
    const Protocol& m_protocol;
    const RunFolder& m_folder;
    const ProtocolHooks& m_hooks;
    ProtocolOutcome& m_outcome;
    // One list per step, by step index, of chip and milliseconds; it stays empty for steps other
    // than auto_exposure.
    std::vector<std::vector<std::pair<int, double>>> m_chosen;
    std::vector<std::string> m_messages;  // the boxes the running step showed
    bool m_stopped = false;
    std::string m_cutShort;  // how far a capture or series got that ended early unasked
    SeriesClock::TimePoint m_stepBegan;
};

}  // namespace

ProtocolOutcome RunProtocol(Session& session, WaitedTimer& timer, SeriesClock& clock,
                            const Protocol& protocol, const std::filesystem::path& base,
                            const ProtocolHooks& hooks) {
    ProtocolOutcome outcome;
    std::optional<RunFolder> folder =
        RunFolder::Make(base, protocol.name, std::chrono::system_clock::now(), outcome.error);
    // Without a folder no step runs and the session is not touched; the outcome carries just the
    // error.
    if (!folder)
        return outcome;
    outcome.folder = folder->Path();
    Runner(session, timer, clock, protocol, *folder, hooks, outcome).Run();
    return outcome;
}

}  // namespace sorvain
