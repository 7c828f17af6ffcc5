#include "gui/MainWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/AboutDialog.h"
#include "gui/ImageWindowPage.h"
#include "gui/InstrumentMenu.h"
#include "gui/KineticPlotPage.h"
#include "gui/ParametersPage.h"
#include "gui/Prompts.h"
#include "gui/SessionWorker.h"

namespace sorvain {

MainWindow::MainWindow(SessionWorker& worker, Prompts& prompts)
    : m_worker(worker),
      m_prompts(prompts),
      m_deviceStatus(new QLabel(this)),
      m_calibrationStatus(new QLabel(this)),
      m_tabs(new QTabWidget(this)),
      m_imagePage(new ImageWindowPage(worker, prompts, m_tabs)),
      m_parameters(new ParametersPage(worker, prompts, m_tabs)),
      m_plot(new KineticPlotPage(worker.Frames(), m_tabs)) {
    setWindowTitle("Sorvain by Merovan Systems");
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    resize(1240, 720);

    menuBar()->addMenu(new InstrumentMenu(worker, this));
    auto* help = menuBar()->addMenu("&Help");
    help->addAction("&About Sorvain", this, &MainWindow::ShowAbout);

    auto* open = new QPushButton("Open KDR70 Device", this);
    open->setObjectName("openDevice");
    connect(open, &QPushButton::clicked, this,
            [this] { m_worker.Post([](Session& s) { s.OnOpenDevice(); }); });
    m_deviceStatus->setObjectName("deviceStatus");
    m_calibrationStatus->setObjectName("calibrationStatus");

    auto* top = new QHBoxLayout;
    top->addWidget(open);
    top->addSpacing(24);
    top->addWidget(m_deviceStatus);
    top->addSpacing(24);
    top->addWidget(m_calibrationStatus, 1);

    m_tabs->addTab(m_imagePage, "Image window");
    m_tabs->addTab(m_parameters, "Parameters");
    m_tabs->addTab(m_plot, "Kinetic plot");

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addWidget(m_tabs, 1);
    setCentralWidget(central);

    QtUiSink& sink = worker.Sink();
    connect(&sink, &QtUiSink::deviceStatusChanged, m_deviceStatus, &QLabel::setText);
    connect(&sink, &QtUiSink::calibrationStatusChanged, m_calibrationStatus, &QLabel::setText);
    connect(&sink, &QtUiSink::firmwareTextChanged, this,
            [this](const QString& text) { m_firmware = text; });
    connect(&sink, &QtUiSink::outputCleared, m_plot, &KineticPlotPage::Clear);
    connect(&sink, &QtUiSink::messageRaised, this,
            [this](const MessageBox& box) { m_prompts.Inform(this, box); });

    m_busyDelay.setSingleShot(true);
    m_busyDelay.setInterval(300);
    connect(&m_busyDelay, &QTimer::timeout, this, [this] {
        if (!m_busy)
            return;
        setCursor(Qt::BusyCursor);
        statusBar()->showMessage("Working with the instrument...");
    });
    connect(&worker, &SessionWorker::busyChanged, this, &MainWindow::ShowBusy);
}

void MainWindow::ShowBusy(bool busy) {
    m_busy = busy;
    if (busy) {
        m_busyDelay.start();
        return;
    }
    unsetCursor();
    statusBar()->clearMessage();
}

void MainWindow::ShowAbout() {
    AboutDialog about(m_firmware, this);
    m_prompts.Run(about);
}

}  // namespace sorvain
