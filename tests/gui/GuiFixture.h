#pragma once

#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "gui/MainWindow.h"
#include "gui/ScriptedPrompts.h"
#include "gui/SessionWorker.h"
#include "sim/SimulatedInstrument.h"

namespace sorvain::test {

inline SessionWorker::TransportFactory Simulated(int chips) {
    return [chips] {
        SimConfig config;
        config.chips = chips;
        return std::make_unique<SimulatedInstrument>(config);
    };
}

// How often `what` occurs in the text.
inline int CountOf(const QByteArray& text, const char* what) {
    return static_cast<int>(text.count(what));
}

// The desktop program on a transport of the test's choice, its files in a folder of its own.
struct GuiFixture {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<SessionWorker> worker;
    std::unique_ptr<MainWindow> window;

    // A Config.json text, when given, is in the folder before the start.
    explicit GuiFixture(SessionWorker::TransportFactory transport = Simulated(4),
                        const QByteArray& config = {}) {
        if (!config.isEmpty()) {
            QFile file(dir.filePath("Config.json"));
            if (file.open(QIODevice::WriteOnly))
                file.write(config);
        }
        SessionOptions options;
        options.configPath = dir.filePath("Config.json").toStdString();
        options.workingDir = dir.path().toStdString();
        options.screenDpi = [] { return 96; };
        worker = std::make_unique<SessionWorker>(std::move(transport), options);
        window = std::make_unique<MainWindow>(*worker, prompts);
        window->show();
        worker->Start();
    }
    ~GuiFixture() {
        window.reset();
        worker.reset();
    }

    template <typename T>
    T* Find(const char* name) const {
        return window->findChild<T*>(name);
    }

    // True once every action posted so far has run and all it showed has reached the window.
    bool Settle() {
        bool done = false;
        worker->Post([&done](Session&) {
            QMetaObject::invokeMethod(
                qApp, [&done] { done = true; }, Qt::QueuedConnection);
        });
        return QTest::qWaitFor([&done] { return done; }, 20000);
    }

    // Runs a function on the session's thread and hands its result back.
    template <typename F>
    auto Read(F f) {
        decltype(f(std::declval<Session&>())) value{};
        worker->Post([&value, f](Session& s) { value = f(s); });
        Settle();
        return value;
    }
};

}  // namespace sorvain::test
