/*
 * Opens a protocol, shows its steps in a table and runs them on the session's thread while the
 * window stays usable. Run posts a job that works on its own copy of the protocol; its progress,
 * prompts and end come back as calls queued to the window's thread, where OnProgress, Ask and
 * OnEnded update the tab. The other way, the run and the tab share a Link, which carries the stop
 * flag and the answer to a prompt. The table and the time left are drawn from the last manifest
 * received, so ShowSteps follows a change of protocol, manifest or running state.
 */
#include "gui/ProtocolPanel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Session.h"
#include "frontend/Headless.h"
#include "frontend/ProtocolRunner.h"
#include "frontend/SeriesTicks.h"
#include "gui/CaptureProgress.h"
#include "gui/KineticPlotPage.h"
#include "gui/Prompts.h"
#include "gui/SessionWorker.h"
#include "sensor/AtomicFile.h"

namespace sorvain {

namespace {

const QStringList kProtocolFilters{"Protocol (*.json)", "All files (*)"};
// The longest sleep between two looks at the stop flag, for the clock and for a waiting prompt
// alike.
constexpr std::chrono::milliseconds kSlice(20);

// Sleeps in slices so that Stop is heard during a long interval.
class SlicedClock : public SystemSeriesClock {
  public:
    explicit SlicedClock(const std::atomic<bool>& stop) : m_stop(stop) {}
    void SleepUntil(TimePoint t) override {
        // The last slice is cut to what remains, so 50 ms are slept as 20, 20 and 10. If time t
        // passes between the test and the subtraction, the duration is negative and sleep_for
        // returns at once. After a stop this returns before t, so the caller can't take its return
        // as proof that the time has come.
        while (!m_stop && Now() < t)
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(t - Now(), kSlice));
    }

  private:
    const std::atomic<bool>& m_stop;
};

QString Summary(const ProtocolStep& s) {
    switch (s.kind) {
        case ProtocolStep::Kind::Settings:
            // Channels, frame size and high gain are held apart from the settings list and count
            // as one each when set: two listed settings plus channels and high gain read "4
            // settings".
            return QString("%1 settings")
                .arg(s.settings.size() + (s.channels ? 1 : 0) + (s.frameSize ? 1 : 0) +
                     (s.highGain ? 1 : 0));
        case ProtocolStep::Kind::AutoExposure:
            return QString("target %1").arg(s.limits.target, 0, 'f', 2);
        case ProtocolStep::Kind::Regions:
            return QString("%1 regions").arg(s.regions ? s.regions->regions.size() : 0);
        case ProtocolStep::Kind::Background:
            return s.backgroundFrames > 0 ? QString("from %1 frames").arg(s.backgroundFrames)
                                          : QString("from the last series");
        case ProtocolStep::Kind::Capture:
            return QString("%1 frames").arg(s.count);
        case ProtocolStep::Kind::Series:
            return QString("%1 frames, %2 ms apart").arg(s.count).arg(s.intervalMs);
        case ProtocolStep::Kind::Wait:
            return QString("%1 s").arg(s.seconds);
        case ProtocolStep::Kind::Prompt:
            return QString::fromStdString(s.text);
    }
    // Reached only by a kind that none of the cases names; the cell is then empty.
    return {};
}

// Rounds to the nearest second before splitting, so that 59.6 reads 1:00 and not 0:60. Hours
// appear from 3600 on: 75 gives 1:15, 3675 gives 1:01:15. Negative times read 0:00.
QString Clock(double seconds) {
    const auto s = static_cast<long long>(std::max(0.0, seconds) + 0.5);
    return s >= 3600 ? QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60)
                     : QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

}  // namespace

// The run on the session's thread and the tab share this; either may be gone first.
struct ProtocolPanel::Link {
    // Atomic because the window's thread sets it while the run polls it without taking the lock;
    // the lock is for the answer alone.
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::optional<bool> answer;  // a prompt's, once the tab gave it
};

ProtocolPanel::ProtocolPanel(SessionWorker& worker, Prompts& prompts, QWidget* parent)
    : QWidget(parent),
      m_worker(worker),
      m_prompts(prompts),
      m_name(new QLabel("No protocol open: Protocol > Open", this)),
      m_steps(new QTableWidget(0, 4, this)),
      m_left(new QLabel(this)),
      m_plot(new KineticPlotPage(worker.Frames(), prompts, this)) {
    m_name->setObjectName("protocolName");
    m_left->setObjectName("protocolTimeLeft");
    m_steps->setObjectName("protocolSteps");
    m_steps->setHorizontalHeaderLabels({"Step", "Kind", "What", "State"});
    m_steps->horizontalHeader()->setStretchLastSection(true);
    m_steps->setWordWrap(false);
    m_steps->verticalHeader()->hide();
    m_steps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_steps->setSelectionMode(QAbstractItemView::NoSelection);
    m_plot->setObjectName("protocolPlot");
    // Its controls are told apart from the kinetic plot tab's by name.
    for (QObject* child : m_plot->findChildren<QObject*>())
        if (!child->objectName().isEmpty())
            child->setObjectName("protocol_" + child->objectName());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_name);
    layout->addWidget(m_steps, 1);
    layout->addWidget(m_left);
    layout->addWidget(new QLabel("The running step's frames:", this));
    layout->addWidget(m_plot, 2);

    // The running step's plot: each step that takes frames is a run of its own.
    CaptureProgress& progress = worker.Progress();
    connect(&progress, &CaptureProgress::seriesBegun, m_plot, &KineticPlotPage::BeginSeries);
    connect(&progress, &CaptureProgress::captureBegun, m_plot, &KineticPlotPage::BeginCapture);
    connect(&progress, &CaptureProgress::seriesFinished, m_plot, &KineticPlotPage::EndSeries);
    // The timer runs from Run to OnEnded, so the time left counts down between progress reports
    // too.
    m_tick.setInterval(500);
    connect(&m_tick, &QTimer::timeout, this, [this] { m_left->setText(TimeLeftText()); });
}

// The job holds its own reference to the Link, so the flag set here stays valid after the tab is
// destroyed.
ProtocolPanel::~ProtocolPanel() {
    // A run still going ends at once; it finds the tab gone.
    if (m_link) {
        m_link->stop = true;
        m_worker.RequestStop();
    }
}

void ProtocolPanel::AddActions(QMenu& menu) {
    menu.addAction("&Open...", this, [this] {
        const QString path = m_prompts.OpenPath(this, "Open protocol", kProtocolFilters);
        if (!path.isEmpty())
            Open(path);
    });
    menu.addAction("&Run", this, &ProtocolPanel::Run);
    menu.addAction("&Stop", this, &ProtocolPanel::Stop);
    menu.addSeparator();
    menu.addAction("&New from current settings...", this, &ProtocolPanel::NewFromCurrentSettings);
}

// Returns true once the new protocol is shown. A refused or failed open leaves the previous
// protocol, its manifest and the table as they were.
bool ProtocolPanel::Open(const QString& path) {
    if (m_running) {
        m_prompts.Inform(this, MessageBox::Plain("A protocol is running. Stop it first."));
        return false;
    }
    ProtocolRead read = LoadProtocolFile(path.toStdString());
    if (!read.protocol) {
        m_prompts.Inform(this, MessageBox::Plain(read.error));
        return false;
    }
    m_protocol = std::move(read.protocol);
    // The states are matched to steps by index, so the last run's manifest would otherwise label
    // the new protocol's steps.
    m_manifest = {};
    m_folder.clear();
    ShowSteps();
    return true;
}

// Needs an open protocol, as m_protocol is dereferenced unchecked. Steps the manifest doesn't
// reach, which is all of them before a run, read "not run".
void ProtocolPanel::ShowSteps() {
    m_name->setText("Protocol: " + QString::fromStdString(m_protocol->name) +
                    (m_folder.isEmpty() ? "" : "  (run folder: " + m_folder + ")"));
    m_steps->setRowCount(static_cast<int>(m_protocol->steps.size()));
    for (size_t i = 0; i < m_protocol->steps.size(); ++i) {
        const ProtocolStep& step = m_protocol->steps[i];
        const auto row = static_cast<int>(i);
        const QString state = i < m_manifest.steps.size()
                                  ? QString::fromStdString(m_manifest.steps[i].state)
                                  : "not run";
        const QString outcome = i < m_manifest.steps.size()
                                    ? QString::fromStdString(m_manifest.steps[i].outcome)
                                    : QString();
        const QStringList cells{QString::number(i + 1), StepKindName(step.kind), Summary(step),
                                outcome.isEmpty() ? state : state + ": " + outcome};
        for (int c = 0; c < cells.size(); ++c) {
            // Items are made once and then reused, since this runs again at each progress report.
            // The font is therefore set both ways, so that a step loses its bold when it stops
            // running.
            QTableWidgetItem* item = m_steps->item(row, c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                m_steps->setItem(row, c, item);
            }
            item->setText(cells[c]);
            QFont font = item->font();
            font.setBold(state == "running");
            item->setFont(font);
        }
    }
    // The fourth column, the state, is left out because it stretches over the remaining width.
    for (int c = 0; c < 3; ++c)
        m_steps->resizeColumnToContents(c);
    m_left->setText(TimeLeftText());
}

// Reads the states back from the table: the text before the first colon, so a cell "running: x"
// gives "running". This relies on ShowSteps joining state and outcome with a colon.
QStringList ProtocolPanel::States() const {
    QStringList states;
    for (int row = 0; row < m_steps->rowCount(); ++row)
        states << m_steps->item(row, 3)->text().section(':', 0, 0);
    return states;
}

// Only waits and series have a length known beforehand. A series has one interval fewer than
// frames: 10 frames 500 ms apart take 9 * 500 / 1000 = 4.5 s. Other kinds count as 0, so the time
// left leaves them out.
double ProtocolPanel::PlannedSeconds(size_t step) const {
    const ProtocolStep& s = m_protocol->steps[step];
    if (s.kind == ProtocolStep::Kind::Wait)
        return s.seconds;
    if (s.kind == ProtocolStep::Kind::Series)
        return (s.count - 1) * s.intervalMs / 1000.0;
    return 0.0;
}

QString ProtocolPanel::TimeLeftText() const {
    if (!m_protocol)
        return {};
    if (!m_running)
        return m_manifest.state.empty() || m_manifest.steps.empty()
                   ? "Not run"
                   : "Run " + QString::fromStdString(m_manifest.state);
    // A step that overruns its plan stays at 0 rather than eating into the later steps' time. With
    // 4 s gone of a 10 s wait and a 60 s wait to follow, step is 6 and rest 66, shown as 1:06 of
    // the run and 0:06 of the step.
    const double step = std::max(0.0, PlannedSeconds(m_current) - m_stepClock.elapsed() / 1000.0);
    double rest = step;
    for (size_t i = m_current + 1; i < m_protocol->steps.size(); ++i)
        rest += PlannedSeconds(i);
    return "Time left: " + Clock(rest) + " of the run, " + Clock(step) + " of step " +
           QString::number(m_current + 1);
}

void ProtocolPanel::Run() {
    if (!m_protocol) {
        m_prompts.Inform(this, MessageBox::Plain("No protocol is open: Protocol > Open first."));
        return;
    }
    if (m_running)
        return;
    // Set before the job is posted, so a second Run or an Open is turned away even while the job
    // is still queued.
    m_running = true;
    // A new Link for each run starts with stop unset and no answer, so nothing left from an
    // earlier run can end this one.
    m_link = std::make_shared<Link>();
    m_manifest = {};
    m_current = 0;
    m_stepClock.start();
    m_tick.start();
    ShowSteps();
    // The pointer is tested in the queued call, on the window's thread where widgets are
    // destroyed, so the tab can't go between the test and the call.
    QPointer<ProtocolPanel> panel(this);
    // What the run tells the tab is queued to the window's thread, where the tab may be gone.
    auto toTab = [panel](std::function<void(ProtocolPanel&)> call) {
        QMetaObject::invokeMethod(
            qApp,
            [panel, call] {
                if (panel)
                    call(*panel);
            },
            Qt::QueuedConnection);
    };
    // The job captures the Link, a copy of the protocol and toTab, but not this: the tab may be
    // destroyed while it runs.
    m_worker.PostCapture([link = m_link, protocol = *m_protocol, toTab](Session& s) {
        WaitedTimer timer;
        timer.running = true;  // the session's own timer is the window's; the series ends itself
        SlicedClock clock(link->stop);
        ProtocolHooks hooks;
        hooks.keepRunning = [&link] { return !link->stop; };
        // The manifest is copied into the queued call, because the call runs later, when the run
        // may have moved on.
        hooks.progress = [&toTab](const RunManifest& manifest, size_t step) {
            toTab([manifest, step](ProtocolPanel& p) { p.OnProgress(manifest, step); });
        };
        // A prompt asks on the window's thread; the run waits for the answer without holding
        // the window up, and gives up when stopped.
        hooks.confirm = [&link, &toTab](const std::string& text) {
            {
                const std::lock_guard lock(link->lock);
                // Must come before the question is queued: an answer left from an earlier prompt
                // would be taken for this one's, and clearing later could wipe the new answer.
                link->answer.reset();
            }
            toTab([q = QString::fromStdString(text)](ProtocolPanel& p) { p.Ask(q); });
            while (!link->stop) {
                {
                    const std::lock_guard lock(link->lock);
                    if (link->answer)
                        return *link->answer;
                }
                std::this_thread::sleep_for(kSlice);
            }
            // A stop while waiting counts as Cancel.
            return false;
        };
        const ProtocolOutcome run = RunProtocol(s, timer, clock, protocol, s.WorkingDir(), hooks);
        toTab([folder = QString::fromStdString(run.folder.string()),
               error = QString::fromStdString(run.error)](ProtocolPanel& p) {
            p.OnEnded(folder, error);
        });
    });
}

// Runs on the window's thread and hands the answer to the run's confirm hook, which polls for it.
void ProtocolPanel::Ask(const QString& text) {
    const bool yes = m_prompts.Ask(
        this, {text.toStdString(), "Protocol", MessageIcon::Question, MessageButtons::OkCancel});
    // The run may have ended while the question was open; OnEnded has then reset m_link and the
    // answer is dropped.
    if (m_link) {
        const std::lock_guard lock(m_link->lock);
        m_link->answer = yes;
    }
}

// Asks for the end without waiting for it: m_running stays true until OnEnded arrives. The flag
// ends the sleeps and prompt waits of this run, and RequestStop tells the worker.
void ProtocolPanel::Stop() {
    if (!m_link)
        return;
    m_link->stop = true;
    m_worker.RequestStop();
}

void ProtocolPanel::OnProgress(const RunManifest& manifest, size_t step) {
    const auto running = [step](const RunManifest& m) {
        return step < m.steps.size() && m.steps[step].state == "running";
    };
    // True only for the report in which the step turns to running; later reports on the same step
    // must not restart its clock or clear its plot. The comparison needs the previous manifest, so
    // m_manifest is replaced after it.
    if (running(manifest) && !running(m_manifest)) {
        m_current = step;
        m_stepClock.restart();
        const ProtocolStep::Kind kind = m_protocol->steps[step].kind;
        // Steps that take no frames leave the plot alone, so the last frames stay in view during a
        // wait or a prompt.
        if (kind == ProtocolStep::Kind::Capture || kind == ProtocolStep::Kind::Series)
            m_plot->Clear();
    }
    m_manifest = manifest;
    ShowSteps();
}

void ProtocolPanel::OnEnded(const QString& folder, const QString& error) {
    // Cleared before ShowSteps, so that TimeLeftText gives the run's final state instead of a
    // countdown.
    m_running = false;
    m_link.reset();
    m_tick.stop();
    m_folder = folder;
    ShowSteps();
    if (!error.isEmpty())
        m_prompts.Inform(this, MessageBox::Plain(error.toStdString()));
    emit finished(folder);
}

// Saves the session's settings as a protocol and opens it. Writing happens in a job on the
// session's thread, and the result is queued back to the window's thread for the message or for
// Open.
void ProtocolPanel::NewFromCurrentSettings() {
    const QString path = m_prompts.SavePath(
        this, {"New protocol from the current settings", kProtocolFilters, "json"});
    if (path.isEmpty())
        return;
    // The settings as the session last published them.
    m_worker.Post([path, panel = QPointer<ProtocolPanel>(this)](Session& s) {
        // The protocol is named after the file without its last suffix: "dose.a.json" gives
        // "dose.a".
        const std::string text = ProtocolFromSettings(
            s.CurrentSettings(), QFileInfo(path).completeBaseName().toStdString());
        const std::error_code ec = WriteFileAtomically(path.toStdString(), text);
        // If the tab has gone meanwhile, the file stays written and neither a message nor an open
        // follows. While a protocol is running, Open refuses the new file with its usual message.
        QMetaObject::invokeMethod(
            qApp,
            [panel, path, ec] {
                if (!panel)
                    return;
                if (ec)
                    panel->m_prompts.Inform(
                        panel, MessageBox::Plain("Can't write the protocol \"" +
                                                 path.toStdString() + "\": " + ec.message() + "."));
                else
                    panel->Open(path);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace sorvain
