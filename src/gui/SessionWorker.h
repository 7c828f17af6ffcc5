#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QThread>

#include "app/Session.h"
#include "gui/CaptureProgress.h"
#include "gui/FrameFeed.h"
#include "gui/QtUiSink.h"
#include "gui/RegionFeed.h"
#include "gui/WorkerTimer.h"
#include "protocol/Transport.h"

namespace sorvain {

// Owns the transport and the session on a thread of its own. Every action is queued to that
// thread, so actions run one after the other in the order they were posted while the window
// stays responsive through long exchanges.
class SessionWorker : public QObject {
    Q_OBJECT
  public:
    // The instruments attached when last looked up, and the one chosen.
    struct InstrumentList {
        std::vector<HidInterfaceInfo> found;
        std::string chosen;
    };
    using TransportFactory = std::function<std::unique_ptr<Transport>()>;
    using Action = std::function<void(Session&)>;

    // The transport is made on the worker thread, which every call on it must come from.
    SessionWorker(TransportFactory makeTransport, SessionOptions options);
    ~SessionWorker() override;

    // Emits the session's signals; connect before Start.
    QtUiSink& Sink() { return *m_sink; }
    // Each chip's finished frames as values; connect before Start.
    FrameFeed& Frames() { return *m_frames; }
    // The regions in use and their readings in each chip frame; connect before Start.
    RegionFeed& Regions() { return *m_regions; }
    // Queues an action on the regions in use; the window hears the set it leaves in use.
    void PostRegions(Action action);

    // Opens a run that Sorvain wrote as CSV or TIFF in place of the instrument's frames and tells
    // it to the window; a file refused is reported.
    void OpenRun(const std::filesystem::path& path);

    // "Data files"; ticked with a run open, the run's data files are written.
    void SetDataFiles(bool on);

    // Runs the start-up sequence.
    void Start();
    // Queues an action; a snapshot follows it.
    void Post(Action action);
    // Queues an action that may change the instruments attached or chosen; they are looked up
    // again after it.
    void PostAndList(Action action);
    // From any thread: the latest instruments looked up, none before the start-up has run. The
    // Instrument menu fills itself from these without waiting for a running capture.
    std::optional<InstrumentList> Instruments() const;
    // Queues a capture or the start of a series, counted in capturesPendingChanged as well.
    void PostCapture(Action action);
    // From the window's thread: captures posted and not yet run or dropped.
    int CapturesPending() const { return m_capturesPending; }
    // From the window's thread: the running capture asks no further chip, and a running series
    // ends with the averages of its complete captures, then the series is stopped.
    void StopSeries();
    // From any thread: the running capture asks no further chip and a running series takes no
    // further frame, as a protocol's Stop needs; nothing is queued.
    void RequestStop() {
        if (Session* session = m_liveSession.load())
            session->RequestStop();
    }
    // From the window's thread: drops every queued action, ends a running capture as a stop
    // does and says in the output text that the capture was cancelled.
    void Cancel();
    // What the frames' progress shows; lives as long as the worker.
    CaptureProgress& Progress() { return *m_progress; }
    // The simulated instrument's switches, safe to use from the window's thread; null until the
    // transport is made, and for a real instrument.
    SimulationControls* Controls() const { return m_controls.load(); }

  signals:
    void snapshotPublished(const sorvain::SessionSnapshot& snapshot);
    // True while posted actions wait or run, so the window can show that the instrument is busy.
    void busyChanged(bool busy);
    // Actions posted and not yet run, the running one included; a stop or a cancel is not one
    // of them, as it only ends what runs.
    void pendingChanged(int pending);
    // A stop or a cancel was asked for; the running chip's exposure still runs to its end.
    void stopAsked();
    // The same count for the actions posted by PostCapture; a dropped one counts as done.
    void capturesPendingChanged(int pending);
    // A short line for the status bar, such as where a file went; from any thread.
    void noted(const QString& text);
    // Emitted on the worker thread when one posted action has run or was dropped.
    void actionDone(bool capture, bool stop);
    // A run opened from its files is about to be told from its start; on the worker thread.
    void runPlayed();
    // The transport reported an interface arriving (true) or leaving; from any thread.
    void deviceChanged(bool arrived);

  private:
    void Publish();
    void ListInstruments();
    void PlayRun(Session& s, bool dataFiles);
    // A cancel drops the queued steps that are cancellable.
    void Queue(std::function<void(Session*)> step, bool cancellable = true, bool capture = false,
               bool stop = false);

    // Counted on the window's thread only: posts and completions both arrive there.
    int m_pending = 0;
    int m_capturesPending = 0;
    int m_stopsPending = 0;
    QObject m_windowSide;  // not a child: it stays on the window's thread

    TransportFactory m_makeTransport;
    SessionOptions m_options;
    QtUiSink* m_sink;             // a child, so it lives in the worker thread
    CaptureProgress* m_progress;  // a child, as the sink
    FrameFeed* m_frames;          // a child, as the sink
    RegionFeed* m_regions;        // a child, as the sink
    QThread m_thread;
    // Made and destroyed on the worker thread.
    std::unique_ptr<Transport> m_transport;
    // Read from the window's thread when closing, to cancel a running exchange.
    std::atomic<Transport*> m_liveTransport{nullptr};
    std::atomic<bool> m_closing{false};
    // Set once the session is made, so the window's thread can ask it to stop.
    std::atomic<Session*> m_liveSession{nullptr};
    // Actions carry the generation they were posted in; a cancel starts a new one.
    std::atomic<unsigned> m_generation{0};
    std::atomic<SimulationControls*> m_controls{nullptr};
    std::unique_ptr<QObject> m_deviceWatch;
    std::unique_ptr<WorkerTimer> m_timer;
    std::unique_ptr<Session> m_session;
    mutable std::mutex m_instrumentsLock;
    std::optional<InstrumentList> m_instruments;  // under m_instrumentsLock
};

}  // namespace sorvain
