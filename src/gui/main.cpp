#include <cstdio>
#include <memory>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>

#include "frontend/InstrumentChoice.h"
#include "frontend/RecordedTransport.h"
#include "frontend/SessionSetup.h"
#include "gui/DesktopPrompts.h"
#include "gui/GuiOptions.h"
#include "gui/MainWindow.h"
#include "gui/RegionsPanel.h"
#include "gui/SessionWorker.h"
#include "gui/SingleInstance.h"
#include "gui/WindowPlacement.h"

using namespace sorvain;

namespace {

constexpr int kUsageError = 2;
constexpr int kRecordFailed = 3;

SessionWorker::TransportFactory MakeTransportFactory(const GuiOptions& o,
                                                     std::shared_ptr<RecordFiles> records) {
    InstrumentChoice choice;
    choice.simulateChips = o.simulateChips;
    choice.simSeed = o.simSeed;
    choice.realTime = true;  // exchanges take as long as the instrument's would
    return [choice, records]() -> std::unique_ptr<Transport> {
        std::string error;
        return std::make_unique<RecordedTransport>(MakeTransport(choice, error), records);
    };
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version answer without a display.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const GuiOptionsResult parsed = ParseGuiOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "sorvain: %s\n%s", parsed.error.c_str(), kGuiUsage);
        return kUsageError;
    }
    const GuiOptions& o = parsed.options;
    if (o.help || o.version) {
        std::fputs(o.help ? kGuiUsage : (VersionText("sorvain") + "\n").c_str(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    // The desktop file name lets the desktop match the window to its entry and icon.
    QApplication::setDesktopFileName("org.sorvain.Sorvain");
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/%1x%1/apps/org.sorvain.Sorvain.png").arg(size));
    QApplication::setWindowIcon(icon);

    // A lock folder that is not the user's own is not used: another user could hold it and keep
    // this window from starting. The window then starts without the check.
    QString refusal;
    const QString lockPath = DefaultInstanceLockPath(refusal);
    if (lockPath.isEmpty())
        std::fprintf(stderr, "sorvain: %s\n", refusal.toLocal8Bit().constData());
    std::optional<SingleInstance> instance;
    if (!lockPath.isEmpty())
        instance.emplace(lockPath);
    if (instance && !instance->Acquired()) {
        QMessageBox box(QMessageBox::NoIcon, "Sorvain by Merovan",
                        "The application is already running",
                        QMessageBox::Ok | QMessageBox::Cancel);
        box.exec();
        return 0;
    }

    // Made before the window opens, so that a file that cannot be made is said at once.
    auto records = std::make_shared<RecordFiles>();
    std::string error;
    if (!records->Open({{}, o.recordRepliesFile}, error)) {
        std::fprintf(stderr, "sorvain: %s\n", error.c_str());
        return kRecordFailed;
    }

    SessionOptions options = FrontEndSessionOptions(o.configFile);
    const int dpi = static_cast<int>(app.primaryScreen()->logicalDotsPerInchX());
    options.screenDpi = [dpi] { return dpi; };

    DesktopPrompts prompts;
    SessionWorker worker(MakeTransportFactory(o, records), options);
    MainWindow window(worker, prompts);
    // The window's place is the user's, apart from the instrument's Config.json.
    QSettings placement(QSettings::IniFormat, QSettings::UserScope, "sorvain", "window");
    RestorePlacement(placement, window, window.Tabs());
    window.show();
    worker.Start();
    // The regions drawn come back at the next start; they are the user's, not the instrument's.
    const QString state =
        qEnvironmentVariable("XDG_STATE_HOME", QDir::homePath() + "/.local/state");
    if (QDir().mkpath(state + "/Sorvain"))
        window.Regions().KeepIn(state + "/Sorvain/regions.json");
    int status = app.exec();
    SavePlacement(placement, window, window.Tabs());
    for (const std::string& failure : records->Close()) {
        std::fprintf(stderr, "sorvain: %s\n", failure.c_str());
        status = kRecordFailed;
    }
    return status;
}
