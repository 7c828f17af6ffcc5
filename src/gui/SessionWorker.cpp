/*
 * Runs a session on a thread of its own, so that callers need not wait for an exchange with the
 * instrument. Requests become steps in that thread's event queue, run one at a time in the order
 * posted, and a snapshot is published after a step that ran. Start has to be queued first, since
 * it makes the session the other steps work on. Stopping does not wait its turn: the live
 * pointers, the closing flag and the generation number reach across threads to end what runs or
 * skip what is queued.
 */
#include "gui/SessionWorker.h"

#include "gui/DeviceWatchNotifier.h"

namespace sorvain {

SessionWorker::SessionWorker(TransportFactory makeTransport, SessionOptions options)
    : m_makeTransport(std::move(makeTransport)),
      m_options(std::move(options)),
      m_sink(new QtUiSink(this)),
      m_progress(new CaptureProgress(this)),
      m_frames(new FrameFeed(this)),
      m_regions(new RegionFeed(this)) {
    qRegisterMetaType<SessionSnapshot>();
    qRegisterMetaType<MessageBox>();
    qRegisterMetaType<ImageControls>();
    qRegisterMetaType<PictureContent>();
    m_thread.setObjectName("session");
    moveToThread(&m_thread);
    // Undoes the counts Queue took. Stops are left out of pendingChanged but keep the worker busy:
    // with one capture and one stop queued, 2 - 1 = 1 is reported, and busyChanged(false) comes
    // after both are done.
    connect(this, &SessionWorker::actionDone, &m_windowSide, [this](bool capture, bool stop) {
        if (capture)
            emit capturesPendingChanged(--m_capturesPending);
        if (stop)
            --m_stopsPending;
        --m_pending;
        emit pendingChanged(m_pending - m_stopsPending);
        if (m_pending == 0)
            emit busyChanged(false);
    });
    // Arrival and removal wait their turn behind the actions already queued, as a device
    // notification waits for the exchange that runs.
    connect(this, &SessionWorker::deviceChanged, &m_windowSide, [this](bool arrived) {
        if (arrived)
            PostAndList([](Session& s) { s.OnDeviceArrival(); });
        else
            PostAndList([](Session& s) { s.OnDeviceRemoval(); });
    });
    m_thread.start();
}

SessionWorker::~SessionWorker() {
    // Closing must not wait for queued actions or sit out a read time-out: skip what is still
    // queued and end the exchange that runs.
    m_closing = true;
    if (Session* session = m_liveSession.load())
        session->RequestStop();
    if (Transport* transport = m_liveTransport.load())
        transport->Cancel();
    // The timer and the transport belong to the worker thread: release them there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A series the window leaves gets its averages and its file closed; nothing is sent.
            if (m_session && m_session->SeriesRunning())
                m_session->StopKinetic();
            // The session was built on the transport and the timer, so it is destroyed before
            // them; the live pointer and the fit callback that lead to it are cleared first.
            m_liveSession = nullptr;
            m_regions->FitWith({});
            m_session.reset();
            m_timer.reset();
            m_deviceWatch.reset();
            m_controls = nullptr;
            m_liveTransport = nullptr;
            m_transport.reset();
            m_thread.quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

// Queued as not cancellable, so a Cancel that follows at once cannot skip it and leave the worker
// without a session.
void SessionWorker::Start() {
    Queue(
        [this](Session*) {
            m_transport = m_makeTransport();
            // The pointer is stored before m_closing is read, while the destructor sets m_closing
            // before it reads the pointer, so at least one side cancels the transport.
            m_liveTransport = m_transport.get();
            if (m_closing)  // the window closed while the transport was being made
                m_transport->Cancel();
            // Ticks do not pass through Queue, so they look at m_closing and publish for
            // themselves.
            m_timer = std::make_unique<WorkerTimer>([this] {
                if (m_closing)
                    return;
                m_session->KineticTick();
                Publish();
            });
            m_session = std::make_unique<Session>(*m_transport, *m_sink, *m_timer, m_options);
            m_session->AddFrameListener(*m_progress);
            m_session->AddFrameListener(*m_frames);
            m_session->AddFrameListener(*m_regions);
            m_regions->FitWith([this] { return m_session->FitRegions(); });
            m_liveSession = m_session.get();
            if (auto watch = m_transport->WatchDevices([this](DeviceEvent event) {
                    emit deviceChanged(event == DeviceEvent::Arrival);
                }))
                m_deviceWatch = std::make_unique<DeviceWatchNotifier>(std::move(watch), nullptr);
            m_controls = m_transport->Controls();
            m_session->StartUp();
            ListInstruments();
        },
        false);
}

namespace {

// Wraps an action so that it does nothing while no session exists; Queue still counts it and
// reports it done.
std::function<void(Session*)> Step(SessionWorker::Action action) {
    return [action = std::move(action)](Session* session) {
        if (session)
            action(*session);
    };
}

}  // namespace

void SessionWorker::Post(Action action) {
    Queue(Step(std::move(action)));
}

void SessionWorker::PostAndList(Action action) {
    Post([this, action = std::move(action)](Session& s) {
        action(s);
        ListInstruments();
    });
}

void SessionWorker::PostRegions(Action action) {
    Post([this, action = std::move(action)](Session& s) {
        action(s);
        m_regions->Use(s.Regions(), s.RegionMeasures());
        // The curves of an open run are measured again with the regions now in use.
        if (s.OpenedRun())
            PlayRun(s, false);
    });
}

void SessionWorker::OpenRun(const std::filesystem::path& path) {
    Post([this, path](Session& s) {
        if (s.OpenRun(path))
            PlayRun(s, true);
    });
}

void SessionWorker::SetDataFiles(bool on) {
    Post([this, on](Session& s) {
        s.SetDataFiles(on);
        if (on && s.OpenedRun())
            PlayRun(s, true);
    });
}

// The signal and Restart come ahead of the frames, so that the run's points do not join those of
// an earlier playing.
void SessionWorker::PlayRun(Session& s, bool dataFiles) {
    emit runPlayed();
    m_regions->Restart();
    s.PlayOpenRun(dataFiles);
}

std::optional<SessionWorker::InstrumentList> SessionWorker::Instruments() const {
    const std::lock_guard lock(m_instrumentsLock);
    return m_instruments;
}

void SessionWorker::ListInstruments() {
    // Asked of the session before the lock is taken, so a caller of Instruments waits for no more
    // than the move.
    InstrumentList list{m_session->AttachedInstruments(), m_session->ChosenInstrument()};
    const std::lock_guard lock(m_instrumentsLock);
    m_instruments = std::move(list);
}

void SessionWorker::PostCapture(Action action) {
    Queue(Step(std::move(action)), true, true);
}

void SessionWorker::StopSeries() {
    // Without a series the click is the page's plain action: a single capture runs on.
    Session* session = m_liveSession.load();
    // RequestStop is called straight from here because the queued StopKinetic has to wait behind
    // the step that runs. The generation is left as it is, so steps queued earlier still get their
    // turn.
    if (session && m_progress->SeriesRunning()) {
        session->RequestStop();
        emit stopAsked();
    }
    Queue(Step([](Session& s) { s.StopKinetic(); }), true, false, true);
}

void SessionWorker::Cancel() {
    // Raised before the step below is queued, so that step carries the new number and runs. With
    // m_generation at 3 and two captures waiting, it becomes 4: both captures are skipped and
    // CancelCapture goes ahead.
    ++m_generation;
    if (Session* session = m_liveSession.load())
        session->RequestStop();
    emit stopAsked();
    Queue(Step([](Session& s) { s.CancelCapture(); }), true, false, true);
}

void SessionWorker::Queue(std::function<void(Session*)> step, bool cancellable, bool capture,
                          bool stop) {
    if (m_pending++ == 0)
        emit busyChanged(true);
    if (stop)
        ++m_stopsPending;
    emit pendingChanged(m_pending - m_stopsPending);
    if (capture)
        emit capturesPendingChanged(++m_capturesPending);
    QMetaObject::invokeMethod(
        this,
        [this, step = std::move(step), cancellable, capture, stop,
         generation = m_generation.load()] {
            if (!m_closing && (!cancellable || generation == m_generation)) {
                step(m_session.get());
                if (m_session)
                    Publish();
            }
            // Sent for a skipped step too, or the pending counts would never return to zero.
            emit actionDone(capture, stop);
        },
        Qt::QueuedConnection);
}

void SessionWorker::Publish() {
    emit snapshotPublished(m_session->Snapshot());
}

}  // namespace sorvain
