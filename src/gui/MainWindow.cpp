#include "gui/MainWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/AboutDialog.h"
#include "gui/CaptureProgress.h"
#include "gui/ImageWindowPage.h"
#include "gui/InstrumentMenu.h"
#include "gui/KineticPlotPage.h"
#include "gui/ParametersPage.h"
#include "gui/Prompts.h"
#include "gui/ProtocolPanel.h"
#include "gui/RegionsPanel.h"
#include "gui/RunBar.h"
#include "gui/SessionWorker.h"
#include "gui/StatusArea.h"
#include "gui/TabOrder.h"

namespace sorvain {
namespace {

constexpr const char* kWorkingText = "Working with the instrument...";
constexpr const char* kTitle = "Sorvain by Merovan Systems";
constexpr int kNoteMs = 15000;

// A page larger than a small screen or a large scale factor allows scrolls, rather than pushing
// the window past the screen's edge.
QScrollArea* Scrolling(QWidget* page) {
    auto* area = new QScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Tab goes to the page's controls, the area follows them; the frame itself is no stop.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

}  // namespace

MainWindow::MainWindow(SessionWorker& worker, Prompts& prompts)
    : m_worker(worker),
      m_prompts(prompts),
      m_deviceStatus(new QLabel(this)),
      m_calibrationStatus(new QLabel(this)),
      m_tabs(new QTabWidget(this)),
      m_imagePage(new ImageWindowPage(worker, prompts, m_tabs)),
      m_parameters(new ParametersPage(worker, prompts, m_tabs)),
      m_status(new StatusArea(worker, this)),
      m_plot(new KineticPlotPage(worker.Frames(), prompts, m_tabs)),
      m_regions(new RegionsPanel(worker, m_imagePage->Picture(), prompts, m_tabs)),
      m_run(new RunBar(worker, prompts, m_imagePage->Panel(), this)),
      m_runStatus(new QLabel(this)),
      m_protocol(new ProtocolPanel(worker, prompts, m_tabs)) {
    setWindowTitle(kTitle);
    // The window's own style has no maximize box; without the customize hint a window manager
    // draws its default buttons and the hint is lost.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(1240, 720);

    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Open run...", m_run, &RunBar::Open);
    file->addSeparator();
    m_regions->AddActions(*file);
    m_regions->AddGridAction(*menuBar()->addMenu("&Regions"));
    menuBar()->addMenu(new InstrumentMenu(worker, this));
    QMenu* protocol = menuBar()->addMenu("&Protocol");
    m_protocol->AddActions(*protocol);
    // Opening or running a protocol shows its tab.
    for (QAction* action : protocol->actions())
        if (!action->isSeparator() && !action->text().startsWith("&Stop"))
            connect(action, &QAction::triggered, this,
                    [this] { m_tabs->setCurrentIndex(m_tabs->count() - 1); });
    auto* help = menuBar()->addMenu("&Help");
    help->addAction("&About Sorvain", this, &MainWindow::ShowAbout);

    // Esc drops what waits and ends what runs; with nothing to end it does nothing.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, [this] {
        // A protocol's run ends with its step, as its Stop ends it.
        if (m_protocol->Running())
            m_protocol->Stop();
        else if (m_status->Active())
            m_worker.Cancel();
    });
    m_imagePage->AddWindowShortcuts(this);
    statusBar()->addPermanentWidget(m_runStatus);
    statusBar()->addPermanentWidget(m_status);
    m_runStatus->setObjectName("runStatus");
    m_runStatus->hide();
    // Which run is open, in the title and the status bar; "Capture" brings the instrument back.
    connect(m_run, &RunBar::runChanged, this, [this](const QString& run) {
        setWindowTitle(run.isEmpty() ? QString(kTitle) : run + " - " + kTitle);
        m_runStatus->setText("Run open: " + run);
        m_runStatus->setVisible(!run.isEmpty());
    });
    connect(&worker, &SessionWorker::noted, this,
            [this](const QString& text) { statusBar()->showMessage(text, kNoteMs); });
    connect(m_regions, &RegionsPanel::backgroundTaken, this,
            [this](const QString& line) { statusBar()->showMessage(line, kNoteMs); });
    connect(m_plot, &KineticPlotPage::saved, this, [this](const QString& path) {
        statusBar()->showMessage("Plot saved: " + path, kNoteMs);
    });

    auto* open = new QPushButton("Open KDR70 Device", this);
    open->setObjectName("openDevice");
    open->setToolTip("Connect to the attached instrument");
    connect(open, &QPushButton::clicked, this,
            [this] { m_worker.PostAndList([](Session& s) { s.OnOpenDevice(); }); });
    m_deviceStatus->setObjectName("deviceStatus");
    m_calibrationStatus->setObjectName("calibrationStatus");

    auto* top = new QHBoxLayout;
    top->addWidget(open);
    top->addSpacing(24);
    top->addWidget(m_deviceStatus);
    top->addSpacing(24);
    top->addWidget(m_calibrationStatus, 1);

    m_tabs->addTab(Scrolling(m_imagePage), "Image window");
    m_tabs->addTab(Scrolling(m_parameters), "Parameters");
    m_tabs->addTab(m_plot, "Kinetic plot");
    m_tabs->addTab(Scrolling(m_regions), "Regions");
    m_tabs->addTab(Scrolling(m_protocol), "Protocol");
    m_tabs->setTabToolTip(0, "Capture, series and the picture (Alt+1)");
    m_tabs->setTabToolTip(1, "Integration times, binning and the configuration (Alt+2)");
    m_tabs->setTabToolTip(2, "Each chip's frame average against time (Alt+3)");
    m_tabs->setTabToolTip(3, "Regions of interest and their curves (Alt+4)");
    m_tabs->setTabToolTip(4,
                          "The protocol's steps, their states and the running step's plot (Alt+5)");
    for (int i = 0; i < 5; ++i) {
        auto* go = new QShortcut(QKeySequence(Qt::ALT | (Qt::Key_1 + i)), this);
        connect(go, &QShortcut::activated, this, [this, i] { m_tabs->setCurrentIndex(i); });
    }

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addWidget(m_run);
    layout->addWidget(m_tabs, 1);
    setCentralWidget(central);

    QtUiSink& sink = worker.Sink();
    connect(&sink, &QtUiSink::deviceStatusChanged, m_deviceStatus, &QLabel::setText);
    connect(&sink, &QtUiSink::calibrationStatusChanged, m_calibrationStatus, &QLabel::setText);
    connect(&sink, &QtUiSink::firmwareTextChanged, this,
            [this](const QString& text) { m_firmware = text; });
    connect(&sink, &QtUiSink::outputCleared, m_plot, &KineticPlotPage::Clear);
    // A run opened from its files has a time line of its own, plotted alone.
    connect(&worker, &SessionWorker::runPlayed, m_plot, &KineticPlotPage::Clear);
    // The plot's runs: each series, and each capture outside one, is a curve of its own.
    CaptureProgress& progress = worker.Progress();
    connect(&progress, &CaptureProgress::seriesBegun, m_plot, &KineticPlotPage::BeginSeries);
    connect(&progress, &CaptureProgress::captureBegun, m_plot, &KineticPlotPage::BeginCapture);
    connect(&progress, &CaptureProgress::seriesFinished, m_plot, &KineticPlotPage::EndSeries);
    connect(&progress, &CaptureProgress::seriesBegun, m_regions, &RegionsPanel::Restart);
    connect(&sink, &QtUiSink::messageRaised, this,
            [this](const MessageBox& box) { m_prompts.Inform(this, box); });

    m_busyDelay.setSingleShot(true);
    m_busyDelay.setInterval(300);
    connect(&m_busyDelay, &QTimer::timeout, this, [this] {
        if (!m_busy)
            return;
        setCursor(Qt::BusyCursor);
        statusBar()->showMessage(kWorkingText);
    });
    connect(&worker, &SessionWorker::busyChanged, this, &MainWindow::ShowBusy);

    OrderTabsAsLaidOut({central, m_status});
}

void MainWindow::ShowBusy(bool busy) {
    m_busy = busy;
    if (busy) {
        m_busyDelay.start();
        return;
    }
    unsetCursor();
    // A note such as where a file went stays for its time.
    if (statusBar()->currentMessage() == kWorkingText)
        statusBar()->clearMessage();
}

void MainWindow::ShowAbout() {
    AboutDialog about(m_firmware, this);
    m_prompts.Run(about);
}

}  // namespace sorvain
