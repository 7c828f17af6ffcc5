// Drives the desktop program on the simulated instrument through the states the user guide
// shows and has ImageMagick's import grab the screen at each; run by scripts/screenshots.sh
// under a virtual X server. Usage: ScreenshotTour <output folder>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "gui/DesktopPrompts.h"
#include "gui/GridDialog.h"
#include "gui/ImageView.h"
#include "gui/ImageWindowPage.h"
#include "gui/KineticPlotPage.h"
#include "gui/MainWindow.h"
#include "gui/OutputBox.h"
#include "gui/Plot.h"
#include "gui/ProtocolPanel.h"
#include "gui/RegionsPanel.h"
#include "gui/SessionWorker.h"
#include "gui/StatusArea.h"
#include "sim/SimulatedInstrument.h"

using namespace sorvain;

namespace {

QString g_folder;
QWidget* g_window = nullptr;

// A tour that cannot reach a state stops, rather than grabbing the wrong screen.
template <typename F>
void Await(F done, int timeoutMs, const char* what) {
    if (!QTest::qWaitFor(done, timeoutMs)) {
        qCritical("Timed out waiting for %s", what);
        std::exit(1);
    }
}

void Shoot(const QString& name) {
    QTest::qWait(400);  // let the window finish painting
    // The window and a small margin; dialogs open over it.
    const QRect area = g_window->frameGeometry()
                           .adjusted(-10, -10, 10, 10)
                           .intersected(g_window->screen()->geometry());
    const QString crop =
        QString("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    QProcess::execute("import", {"-window", "root", "-crop", crop, "+repage",
                                 QDir(g_folder).filePath(name + ".png")});
}

// Opens a modal prompt with open(), shoots it once it shows and closes it; with a class name,
// the prompt of that class, after others that open() answers.
void ShootPrompt(const QString& name, const std::function<void()>& open,
                 const char* className = nullptr) {
    bool shot = false;
    std::function<void()> poll;
    poll = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || (className && !modal->inherits(className))) {
            QTimer::singleShot(100, qApp, poll);
            return;
        }
        Shoot(name);
        QMetaObject::invokeMethod(modal, "reject");
        shot = true;
    };
    QTimer::singleShot(100, qApp, poll);
    open();
    Await([&] { return shot; }, 20000, qPrintable(name));
    QTest::qWait(200);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    g_folder = argv[1];

    QTemporaryDir dir;
    // The file dialogs open here, as they would in a user's data folder.
    QDir::setCurrent(dir.path());
    QFile config(dir.filePath("Config.json"));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({"FrameSize":1,"ChanMask1":1,"ChanMask2":1,"ChanMask3":1,"ChanMask4":1,)"
                 R"("NumChipsInstalled":4,"ContrastSliderPos":60,"KineCount":20,"KineTime":1})");
    config.close();

    SessionOptions options;
    options.configPath = dir.filePath("Config.json").toStdString();
    options.workingDir = dir.path().toStdString();
    DesktopPrompts prompts;
    SessionWorker worker(
        [] {
            SimConfig sim;
            sim.chips = 4;
            return std::make_unique<SimulatedInstrument>(sim);
        },
        options);
    MainWindow window(worker, prompts);
    g_window = &window;
    window.move(10, 10);
    window.show();
    worker.Start();

    ImageWindowPage& page = window.ImagePage();
    auto button = [&window](const char* name) { return window.findChild<QPushButton*>(name); };
    QTest::qWait(1500);
    button("capture")->click();
    ImageView& view = page.Picture();
    Await([&] { return view.Chips()[3].has_value() && !view.Image().isNull(); }, 30000,
          "the capture");
    // Hover over a lit cell of chip 1.
    const int square = view.Image().width() / 2;
    const int factor = std::max(
        1, std::min(view.width() / view.Image().width(), view.height() / view.Image().height()));
    QTest::mouseMove(&view, QPoint(square / 2, square / 2) * factor);
    Shoot("image-window");

    ShootPrompt("dialog-display-properties", [&] { button("displayProperties")->click(); });
    ShootPrompt("dialog-save-image", [&] { button("saveImage")->click(); });
    ShootPrompt("dialog-clear-buffer", [&] { button("clearBuffer")->click(); });

    button("startKinetic")->click();
    Await([&] { return window.Status().Text().startsWith("Kinetic frame 3 of 20"); }, 30000,
          "the series' third frame");
    Shoot("series-progress");
    Await([&] { return page.Output().Text().contains("Kinetic Average"); }, 120000, "the series");
    // A second, shorter series at high gain: a curve of its own per chip, not joined to the first.
    worker.Post([](Session& s) { s.OnKineticPropertiesOk(1, 8); });
    for (QRadioButton* radio : window.findChildren<QRadioButton*>())
        if (radio->text() == "High gain")
            radio->click();
    button("startKinetic")->click();
    Await([&] { return page.Output().Text().count("Kinetic Average") == 8; }, 120000,
          "the second series");
    window.Tabs().setCurrentIndex(2);
    // Chip 3 hidden from its legend entry, which greys.
    Plot& plot = window.Plot().Drawing();
    QWidget* canvas = plot.findChild<QWidget*>("plotCanvas");
    QTest::mouseClick(canvas, Qt::LeftButton, {}, plot.EntryRect(2).center());
    Shoot("kinetic-plot");
    // The first series' bands of chips 1, 2 and 4 zoomed in, as a dragged rectangle would.
    const QList<QPointF> one = window.Plot().Points(1).mid(1, 20);
    const QList<QPointF> two = window.Plot().Points(2).mid(1, 20);
    double low = one.front().y(), high = low;
    for (const QPointF& p : one + two) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    plot.ZoomTo(one.front().x() - 1, one.back().x() + 1, low - 1.0, high + 1.0);
    Shoot("kinetic-plot-band");
    button("resetZoom")->click();
    ShootPrompt("dialog-save-plot", [&] { button("savePlot")->click(); });
    // A PNG asks for its width once the file is named.
    std::function<void()> name;
    name = [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files) {
            QTimer::singleShot(100, qApp, name);
            return;
        }
        files->findChild<QLineEdit*>("fileNameEdit")->setText(dir.filePath("plot.png"));
        static_cast<QDialog*>(files)->accept();
    };
    ShootPrompt(
        "dialog-png-size",
        [&] {
            QTimer::singleShot(100, qApp, name);
            button("savePlot")->click();
        },
        "sorvain::PlotWidthDialog");

    window.Tabs().setCurrentIndex(1);
    Shoot("parameters");
    ShootPrompt("dialog-integration-time", [&] { button("setIntTime1")->click(); });
    ShootPrompt("dialog-kinetic-properties", [&] { button("kineticProperties")->click(); });
    ShootPrompt("dialog-channel-map", [&] { button("channelMap")->click(); });
    ShootPrompt("dialog-about", [&] {
        for (QAction* action : window.menuBar()->actions())
            if (action->menu() && action->text() == "&Help")
                action->menu()->actions().front()->trigger();
    });

    auto* menu = window.findChild<QMenu*>("instrumentMenu");
    emit menu->aboutToShow();
    Await([&] { return menu->findChild<QAction*>("simChips") != nullptr; }, 20000, "the menu");
    QAction* chips = menu->findChild<QAction*>("simChips");
    ShootPrompt("dialog-simulated-chips", [&] { chips->trigger(); });

    // A capture with "Data files" ticked: the files named after its rows and in the status bar.
    window.Tabs().setCurrentIndex(0);
    window.findChild<QCheckBox*>("dataFiles")->click();
    button("capture")->click();
    Await([&] { return window.statusBar()->currentMessage().startsWith("Data files: "); }, 30000,
          "the data files");
    Shoot("data-files");
    // Three regions on two chips over a series: outlined on the picture, a curve each.
    const QString regions = dir.filePath("regions.json");
    QFile regionsFile(regions);
    if (!regionsFile.open(QIODevice::WriteOnly))
        return 1;
    regionsFile.write(
        R"({"version":1,"frame_size":24,"f0_frames":3,"regions":[)"
        R"({"name":"spot 1","chip":1,"rect":{"row":4,"col":5,"rows":5,"cols":5}},)"
        R"({"name":"dark 1","chip":1,"rect":{"row":16,"col":14,"rows":5,"cols":8}},)"
        R"({"name":"spot 2","chip":2,"rect":{"row":6,"col":14,"rows":5,"cols":5}}]})");
    regionsFile.close();
    worker.PostRegions(
        [path = regions.toStdString()](Session& s) { s.LoadRegions(std::filesystem::path(path)); });
    worker.Post([](Session& s) { s.OnKineticPropertiesOk(1, 12); });
    button("startKinetic")->click();
    Await([&] { return page.Output().Text().count("Kinetic Average") == 12; }, 120000,
          "the series with regions");
    window.Tabs().setCurrentIndex(0);
    view.SelectRegion("spot 2");
    Shoot("regions-picture");
    window.Tabs().setCurrentIndex(3);
    Shoot("regions-curves");
    // A 2 x 3 grid of circles on chips 1 and 2 in place of those, previewed on the picture as it
    // is laid, then its curves and fits over a series.
    worker.PostRegions([](Session& s) {
        RegionSet none;
        none.frameSize = 24;
        s.SetRegions(none);
    });
    Await([&] { return window.Regions().Names().isEmpty(); }, 20000, "no regions");
    window.Tabs().setCurrentIndex(0);
    std::function<void()> lay;
    lay = [&] {
        auto* grid = qobject_cast<GridDialog*>(QApplication::activeModalWidget());
        if (!grid) {
            QTimer::singleShot(100, qApp, lay);
            return;
        }
        grid->findChild<QCheckBox*>("gridChip2")->setChecked(true);
        for (const auto& [name, value] :
             std::initializer_list<std::pair<const char*, int>>{{"gridOriginRow", 4},
                                                                {"gridOriginCol", 2},
                                                                {"gridPitchRows", 9},
                                                                {"gridPitchCols", 7},
                                                                {"gridSizeRows", 5},
                                                                {"gridSizeCols", 5}})
            grid->findChild<QSpinBox*>(name)->setValue(value);
        grid->findChild<QComboBox*>("gridShape")->setCurrentIndex(1);
        grid->move(window.frameGeometry().topRight() - QPoint(grid->width() + 20, -140));
        Shoot("dialog-region-grid");
        grid->accept();
    };
    QTimer::singleShot(0, qApp, lay);
    window.Regions().AskForGrid();
    Await([&] { return window.Regions().Names().size() == 12; }, 20000, "the grid");
    bool gridSeriesDone = false;
    const auto finished = QObject::connect(&worker.Progress(), &CaptureProgress::seriesFinished,
                                           qApp, [&] { gridSeriesDone = true; });
    button("startKinetic")->click();
    Await([&] { return gridSeriesDone; }, 120000, "the series with the grid");
    QObject::disconnect(finished);
    QTest::qWait(1000);  // the last fits follow the last frame
    // dF/F0 around 0 shows the fits' dashed lines apart from the curves.
    window.Tabs().setCurrentIndex(3);
    window.Regions().ShowFigure(RegionsPanel::Figure::Dff0);
    QTest::qWait(1000);
    Shoot("regions-grid-fits");
    window.Regions().ShowFigure(RegionsPanel::Figure::Mean);
    worker.PostRegions(
        [path = regions.toStdString()](Session& s) { s.LoadRegions(std::filesystem::path(path)); });
    Await([&] { return window.Regions().Names().size() == 3; }, 20000, "the three regions");
    // A long exposure saturates pixels: outlined in red, counted per chip under the picture.
    worker.Post([](Session& s) {
        for (int n = 1; n <= 4; ++n)
            s.OnSetIntTime(n, 4000.0f);
    });
    window.Tabs().setCurrentIndex(0);
    view.SelectRegion({});
    const int captures = page.Output().Text().count("Chip #4");
    button("capture")->click();
    Await([&] { return page.Output().Text().count("Chip #4") > captures; }, 30000,
          "the long capture");
    Shoot("saturated-pixels");

    // A protocol during its run: the steps' states, the time left and the running series' plot.
    QFile protocol(dir.filePath("dose.json"));
    if (!protocol.open(QIODevice::WriteOnly))
        return 1;
    protocol.write(R"({"version": 1, "name": "dose response", "steps": [
        {"settings": {"channels": [1, 2, 3, 4], "frame_size": 24}},
        {"auto_exposure": {"target": 0.8}},
        {"series": {"count": 20, "interval_ms": 500}},
        {"wait": {"seconds": 30}},
        {"series": {"count": 20, "interval_ms": 500}}]})");
    protocol.close();
    ProtocolPanel& panel = window.Protocol();
    if (!panel.Open(protocol.fileName()))
        return 1;
    window.Tabs().setCurrentIndex(4);
    panel.Run();
    auto* steps = window.findChild<KineticPlotPage*>("protocolPlot");
    Await([&] { return panel.States().value(2) == "running" && steps->Points(1).size() >= 8; },
          60000, "the protocol's series");
    Shoot("protocol-run");
    panel.Stop();
    Await([&] { return !panel.Running(); }, 30000, "the protocol's stop");

    // A frame longer than the series' interval, as an instrument's would take: the note stands
    // whole on its own line under the progress.
    window.hide();
    SessionWorker slowWorker(
        [] {
            SimConfig sim;
            sim.chips = 4;
            sim.realTime = true;
            return std::make_unique<SimulatedInstrument>(sim);
        },
        options);
    MainWindow slow(slowWorker, prompts);
    g_window = &slow;
    slow.move(10, 10);
    slow.show();
    slowWorker.Start();
    slowWorker.Post([](Session& s) {
        for (int n = 1; n <= 4; ++n)
            s.OnSetIntTime(n, 400.0f);
        s.OnKineticPropertiesOk(1, 5);
    });
    slow.findChild<QPushButton*>("startKinetic")->click();
    auto* note = slow.findChild<QLabel*>("seriesNote");
    Await([&] { return note->isVisible() && slow.Status().Text().contains("frame 2"); }, 60000,
          "the note of a long frame");
    Shoot("series-overrun");
    // Esc during a long exposure: the stop says what it waits for.
    Await([&] { return !slow.Status().Active(); }, 60000, "the end of the series");
    slowWorker.Post([](Session& s) { s.OnSetIntTime(1, 20000.0f); });
    slow.findChild<QPushButton*>("capture")->click();
    Await([&] { return slow.Status().Text().contains("Capturing chip 1 of 4"); }, 60000,
          "the long exposure");
    QTest::qWait(1500);
    slow.activateWindow();
    if (!QTest::qWaitForWindowActive(&slow))
        qWarning("The window is not active: the key may not reach it");
    QTest::keyClick(&slow, Qt::Key_Escape);
    Await([&] { return slow.Status().Text().startsWith("Stopping"); }, 5000, "the stop");
    Shoot("cancel-stopping");
    return 0;
}
