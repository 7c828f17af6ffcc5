#include <atomic>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "gui/GuiFixture.h"
#include "gui/ImageView.h"
#include "gui/ImageWindowPage.h"
#include "gui/OutputBox.h"
#include "gui/ProtocolPanel.h"
#include "gui/StatusArea.h"
#include "support/TiffPages.h"

namespace sorvain::test {
namespace {

constexpr int kWaitMs = 30000;

// Exchanges take as long as the instrument's: the integration time of each chip.
SessionWorker::TransportFactory RealTime(int chips) {
    return [chips] {
        SimConfig config;
        config.chips = chips;
        config.realTime = true;
        return std::make_unique<SimulatedInstrument>(config);
    };
}

// What a series handed its outputs: each finished frame and the averages at the end.
struct SeriesProbe : FrameListener {
    std::vector<std::pair<int, ChipFrame>> frames;  // chip, values
    std::vector<PixelGrid<int32_t>> averages;
    int seriesFrames = -1;
    void OnFrameFinished(const ChipFrameValue& e) override {
        if (!e.settings.seriesRunning)
            return;
        ChipFrame values{};
        for (int r = 0; r < e.width; ++r)
            std::copy_n(e.values[r].begin(), e.width, values[r].begin());
        frames.emplace_back(e.chip, values);
    }
    void OnSeriesFinished(const SeriesFinished& e) override {
        seriesFrames = e.frames;
        averages.assign(e.averages.begin(), e.averages.begin() + e.chips);
    }
};

// What the window shows agrees with itself and with "Save Image": the count line is of the
// frames the view reads, the view's picture is the saved BMP, and the saved TIFF has a page of
// each shown frame's values (none when the picture shows no frame).
void ExpectPictureAgrees(GuiFixture& fx, const char* what) {
    ImageView& view = fx.window->ImagePage().Picture();
    QStringList counts;
    std::vector<const ChipFrameValue*> shown;
    for (const auto& chip : view.Chips()) {
        if (!chip)
            continue;
        shown.push_back(&chip->frame);
        int marked = 0;
        for (int r = 0; r < chip->frame.width; ++r)
            for (int c = 0; c < chip->frame.width; ++c)
                marked += chip->Marked(r, c) ? 1 : 0;
        // An outline for each pixel the count names (a pixel is saturated or flagged, or both).
        QVERIFY2(marked >= std::max(chip->frame.saturated, chip->frame.flagged) &&
                     marked <= chip->frame.saturated + chip->frame.flagged,
                 what);
        counts << QString("chip %1: %2 / %3")
                      .arg(chip->frame.chip)
                      .arg(chip->frame.saturated)
                      .arg(chip->frame.flagged);
    }
    QCOMPARE(fx.Find<QLabel>("flaggedPixels")->text(),
             counts.isEmpty() ? QString("The picture shows no frame")
                              : "Saturated / flagged pixels, " + counts.join(", "));
    // The read-out at the middle of each chip's square names the value drawn there, or nothing.
    const int square = view.Image().width() / 2;
    const int scale = std::max(
        1, std::min(view.width() / view.Image().width(), view.height() / view.Image().height()));
    for (int j = 0; j < 4; ++j) {
        const QPoint middle(((j % 2) * square + square / 2 + 1) * scale,
                            ((j / 2) * square + square / 2 + 1) * scale);
        const QString text = view.ReadOut(middle);
        const auto& chip = view.Chips()[j];
        if (!chip) {
            QVERIFY2(text.isEmpty(), qPrintable(text));
            continue;
        }
        const int n = chip->frame.width;
        QVERIFY2(text.startsWith(QString("Chip %1, row %2, column ").arg(j + 1).arg(n / 2)),
                 qPrintable(text));
    }
    if (shown.empty()) {
        const QImage& image = view.Image();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QVERIFY2(qGray(image.pixel(x, y)) == 0, what);
    }

    fx.prompts.savePath = fx.dir.filePath(QString(what) + ".bmp");
    fx.Find<QPushButton>("saveImage")->click();
    QVERIFY(fx.Settle());
    const QImage saved(fx.prompts.savePath);
    QCOMPARE(saved.convertToFormat(QImage::Format_Grayscale8),
             view.Image().convertToFormat(QImage::Format_Grayscale8));

    fx.prompts.savePath = fx.dir.filePath(QString(what) + ".tif");
    fx.Find<QPushButton>("saveImage")->click();
    QVERIFY(fx.Settle());
    const std::vector<TiffPage> pages = TiffPages(fx.prompts.savePath.toStdString());
    QCOMPARE(pages.size(), shown.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        const ChipFrameValue& frame = *shown[i];
        QCOMPARE(int(pages[i].width), frame.width);
        for (int r = 0; r < frame.width; ++r)
            for (int c = 0; c < frame.width; ++c)
                QCOMPARE(int(pages[i].rows[r][c]), std::clamp(frame.values[r][c], 0, 65535));
    }
}

class StopCancelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> fx;

    void Start(int intTimeMs, int intervalS, int maxCount) {
        fx = std::make_unique<GuiFixture>(RealTime(4));
        QVERIFY(fx->Settle());
        QVERIFY(fx->Read([=](Session& s) {
            for (int n = 1; n <= 4; ++n) {
                s.SetChannel(n, true);
                s.OnSetIntTime(n, static_cast<float>(intTimeMs));
            }
            s.OnKineticPropertiesOk(intervalS, maxCount);
            return true;
        }));
    }
    QString Status() const { return fx->window->Status().Text(); }
    QPushButton* Button(const char* name) const { return fx->Find<QPushButton>(name); }
    const QByteArray& Output() const { return fx->window->ImagePage().Output().Text(); }

  private slots:
    void cleanup() { fx.reset(); }

    // A protocol of three steps from its file: the tab follows each step's state, the prompt is
    // asked in the window and the run folder holds what the steps wrote.
    void aProtocolRunsItsStepsIntoARunFolder() {
        fx = std::make_unique<GuiFixture>();
        QVERIFY(fx->Settle());
        const QString path = fx->dir.filePath("three.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 1, "name": "three", "steps": [
            {"capture": {"frames": 1}}, {"prompt": {"text": "Add the sample."}},
            {"series": {"count": 5, "interval_ms": 100}}]})");
        file.close();
        ProtocolPanel& panel = fx->window->Protocol();
        QVERIFY(panel.Open(path));
        QCOMPARE(panel.States(), (QStringList{"not run", "not run", "not run"}));
        panel.Run();
        QTRY_VERIFY_WITH_TIMEOUT(panel.States().value(2) == "running", kWaitMs);
        QCOMPARE(panel.States().mid(0, 2), (QStringList{"done", "done"}));
        QVERIFY(panel.TimeLeftText().startsWith("Time left: "));
        QTRY_VERIFY_WITH_TIMEOUT(!panel.Running(), kWaitMs);
        QCOMPARE(panel.States(), (QStringList{"done", "done", "done"}));
        QCOMPARE(fx->prompts.asked.size(), size_t{1});
        QCOMPARE(fx->prompts.asked[0].text, std::string("Add the sample."));
        const QDir folder(panel.Folder());
        QVERIFY(folder.absolutePath().startsWith(fx->dir.filePath("Runs/")));
        for (const char* name :
             {"manifest.json", "protocol.json", "output.txt", "01_capture.csv", "01_capture.tif",
              "03_series.csv", "03_series_summary.csv", "03_series.tif"})
            QVERIFY2(folder.exists(name), name);
        QFile manifest(folder.filePath("manifest.json"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QVERIFY(manifest.readAll().contains("\"state\" : \"completed\""));
    }

    // "New from current settings" writes a protocol of the settings and one series, and opens it.
    void aNewProtocolOfTheCurrentSettingsIsWrittenAndOpened() {
        fx = std::make_unique<GuiFixture>();
        QVERIFY(fx->Settle());
        fx->prompts.informed.clear();
        fx->prompts.savePath = fx->dir.filePath("today.json");
        ProtocolPanel& panel = fx->window->Protocol();
        panel.NewFromCurrentSettings();
        QTRY_COMPARE_WITH_TIMEOUT(panel.States(), (QStringList{"not run", "not run"}), kWaitMs);
        QFile file(fx->prompts.savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("\"name\" : \"today\""));
        QVERIFY(text.contains("\"IntTimeCh1\" : 1"));
        QVERIFY(!text.contains("NumChipsInstalled"));
        QVERIFY(fx->prompts.informed.empty());
    }

    // The protocol's Stop, or the series' own Stop, ends the running step as Stop ends a
    // series; the steps after it are not run.
    void stopEndsTheProtocolsStepAndLeavesTheRestNotRun_data() {
        QTest::addColumn<bool>("seriesButton");
        QTest::newRow("Protocol > Stop") << false;
        QTest::newRow("Stop Kinetic Capture") << true;
    }
    void stopEndsTheProtocolsStepAndLeavesTheRestNotRun() {
        QFETCH(bool, seriesButton);
        fx = std::make_unique<GuiFixture>();
        QVERIFY(fx->Settle());
        const QString path = fx->dir.filePath("long.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 1, "name": "long", "steps": [
            {"series": {"count": 1000, "interval_ms": 100}}, {"capture": {"frames": 1}}]})");
        file.close();
        ProtocolPanel& panel = fx->window->Protocol();
        QVERIFY(panel.Open(path));
        panel.Run();
        QTRY_VERIFY_WITH_TIMEOUT(panel.States().value(0) == "running", kWaitMs);
        QTest::qWait(300);
        if (seriesButton)
            fx->Find<QPushButton>("stopKinetic")->click();
        else
            panel.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.Running(), kWaitMs);
        QCOMPARE(panel.States(), (QStringList{"stopped", "not run"}));
        QVERIFY(QDir(panel.Folder()).exists("01_series.csv"));
    }

    // 4 chips at 4000 ms: a capture takes 16 s, the stop ends the series after the chip that runs.
    void stopEndsTheSeriesAfterTheRunningChipExchange() {
        Start(4000, 1, 10);
        Button("startKinetic")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Status().contains("Capturing chip 2 of 4 (integration 4000 ms)"),
                                 kWaitMs);
        QVERIFY(Status().startsWith("Kinetic frame 1 of 10, next in "));
        // Nothing can pile up behind the running capture.
        QVERIFY(!Button("capture")->isEnabled());
        QVERIFY(!Button("startKinetic")->isEnabled());
        QVERIFY(Button("cancel")->isVisible());

        Button("stopKinetic")->click();
        // The cut capture was the series' only one: no averages of zeros pass for data.
        QTRY_VERIFY_WITH_TIMEOUT(Output().contains("No complete frame was taken"), kWaitMs);
        // Chip 2's exchange was read to its end; chip 3 was never asked for.
        QVERIFY(Output().contains("Chip #2"));
        QCOMPARE(CountOf(Output(), "Chip #3"), 0);
        QCOMPARE(CountOf(Output(), "Kinetic Average"), 0);
        QVERIFY(fx->Settle());
        QVERIFY(Button("capture")->isEnabled());
        // The status bar says so too, rather than pointing at averages there are none of.
        QTRY_VERIFY(fx->window->statusBar()->currentMessage().startsWith(
            "Series finished: no complete frame was taken, no averages in "
            "KineticData/KineticFrameData_"));
        QCOMPARE(fx->Read([](Session& s) { return s.SeriesRunning(); }), false);
        QVERIFY(!fx->Find<QLabel>("seriesNote")->isVisible());
    }

    // The averages are those of the complete captures; the capture the stop cut short is left out.
    void stopKeepsOnlyCompleteCapturesInTheAverages() {
        Start(300, 3, 10);
        SeriesProbe probe;
        QVERIFY(fx->Read([&probe](Session& s) {
            s.AddFrameListener(probe);
            return true;
        }));
        Button("startKinetic")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Status().contains("Kinetic frame 2 of 10") &&
                                     Status().contains("Capturing chip 2 of 4"),
                                 kWaitMs);
        Button("stopKinetic")->click();
        QVERIFY(fx->Settle());
        QVERIFY(fx->Read([&probe](Session& s) {
            s.RemoveFrameListener(probe);
            return true;
        }));
        QCOMPARE(probe.seriesFrames, 1);
        QCOMPARE(static_cast<int>(probe.averages.size()), 4);
        for (int chip = 1; chip <= 4; ++chip) {
            const ChipFrame& first = probe.frames.at(chip - 1).second;
            QCOMPARE(probe.frames.at(chip - 1).first, chip);
            for (int r = 0; r < 12; ++r)
                for (int k = 0; k < 12; ++k)
                    QCOMPARE(probe.averages[chip - 1][r][k], first[r][k]);
        }
    }

    // A capture cut short, by a cancel or by an error reply, shows no frame: the picture is
    // black on screen, no pixel is outlined, the count says so and "Save Image" writes that
    // picture and no TIFF page; a whole capture shows its frames alike everywhere.
    void aCaptureCutShortShowsTheSameEverywhere() {
        Start(300, 1, 10);
        Button("capture")->click();
        QVERIFY(fx->Settle());
        ImageView& view = fx->window->ImagePage().Picture();
        QTRY_VERIFY_WITH_TIMEOUT(view.Chips()[3].has_value(), kWaitMs);
        ExpectPictureAgrees(*fx, "whole");
        if (QTest::currentTestFailed())
            return;

        QVERIFY(fx->Read([](Session& s) {
            for (int n = 1; n <= 4; ++n)
                s.OnSetIntTime(n, 1500.0f);
            return true;
        }));
        Button("capture")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Status().contains("Capturing chip 2 of 4"), kWaitMs);
        Button("cancel")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Output().contains("Capture cancelled"), kWaitMs);
        QVERIFY(fx->Settle());
        QTRY_VERIFY(!view.Chips()[0].has_value());
        ExpectPictureAgrees(*fx, "cancelled");
        if (QTest::currentTestFailed())
            return;
        // The TIFF is refused with its reason rather than written empty.
        QVERIFY(!QFile::exists(fx->dir.filePath("cancelled.tif")));
        QCOMPARE(fx->prompts.InformedTexts().back(),
                 std::string("The picture shows no frame: the last capture was cut short. "
                             "Nothing was saved."));

        QVERIFY(fx->Read([](Session& s) {
            for (int n = 1; n <= 4; ++n)
                s.OnSetIntTime(n, 300.0f);
            return true;
        }));
        Button("capture")->click();
        QVERIFY(fx->Settle());
        QTRY_VERIFY_WITH_TIMEOUT(view.Chips()[3].has_value(), kWaitMs);
        SimFaults faults;
        faults.errorF1ChipIndex = 2;
        fx->worker->Controls()->SetFaults(faults);
        Button("capture")->click();
        QVERIFY(fx->Settle());
        QTRY_VERIFY_WITH_TIMEOUT(!view.Chips()[3].has_value(), kWaitMs);
        QVERIFY(Output().contains("Chip #3 frame incomplete: 0 of 12 rows"));
        ExpectPictureAgrees(*fx, "error");
    }

    void cancelDropsWaitingActionsAndEndsTheCapture() {
        Start(1000, 1, 10);
        Button("capture")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Status().contains("Capturing chip 1 of 4"), kWaitMs);
        std::atomic<int> ran{0};
        for (int i = 0; i < 3; ++i)
            fx->worker->Post([&ran](Session&) { ++ran; });
        QTRY_VERIFY(fx->Find<QLabel>("waitingActions")->text() == "3 waiting");
        QTest::keyClick(fx->window.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(Output().contains("Capture cancelled"), kWaitMs);
        QVERIFY(fx->Settle());
        QCOMPARE(ran.load(), 0);
        QCOMPARE(CountOf(Output(), "Capture cancelled\r\n"), 1);
        QVERIFY(Output().contains("Chip #1"));
        QCOMPARE(CountOf(Output(), "Chip #2"), 0);
        QVERIFY(Button("capture")->isEnabled());
        QTRY_VERIFY(!Button("cancel")->isVisible());
        // With nothing to end, Esc writes nothing.
        QTest::keyClick(fx->window.get(), Qt::Key_Escape);
        QVERIFY(fx->Settle());
        QCOMPARE(CountOf(Output(), "Capture cancelled"), 1);
    }

    // The exposure cannot be cut short: Esc and Stop say at once what they wait for and count it
    // down, and the cancel is not an action waiting.
    void aStopSaysWhichExposureItWaitsFor() {
        const QRegularExpression text(
            R"(^Stopping after chip 1's exposure ends \(about ([0-9]+) s\)$)");
        const auto secondsLeft = [&] {
            const auto match = text.match(Status());
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        Start(4000, 1, 10);
        for (const bool series : {false, true}) {
            Button(series ? "startKinetic" : "capture")->click();
            QTRY_VERIFY_WITH_TIMEOUT(Status().contains("Capturing chip 1 of 4"), kWaitMs);
            QTest::qWait(600);
            if (series)
                Button("stopKinetic")->click();
            else
                QTest::keyClick(fx->window.get(), Qt::Key_Escape);
            const int first = secondsLeft();
            QVERIFY2(first >= 3 && first <= 4, qPrintable(Status()));
            QVERIFY(fx->Find<QLabel>("waitingActions")->text().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(secondsLeft() >= 0 && secondsLeft() < first, 3000);
            QTRY_VERIFY_WITH_TIMEOUT(
                Output().contains(series ? "No complete frame was taken" : "Capture cancelled"),
                kWaitMs);
            QVERIFY(fx->Settle());
            QTRY_VERIFY(!Status().startsWith("Stopping"));
            QCOMPARE(CountOf(Output(), "Chip #2"), 0);
        }
    }

    // Closing during a series finishes it as a stop does; Config.json is not saved.
    // A capture waiting behind the running one is dropped by the cancel and counts as done.
    void aCaptureTheCancelDropsFreesTheCaptureButtons() {
        Start(1000, 1, 10);
        Button("capture")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Status().contains("Capturing chip 1 of 4"), kWaitMs);
        fx->worker->PostCapture([](Session& s) { s.Capture(); });
        QCOMPARE(fx->worker->CapturesPending(), 2);
        QTest::keyClick(fx->window.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(Output().contains("Capture cancelled"), kWaitMs);
        QVERIFY(fx->Settle());
        QTRY_COMPARE(fx->worker->CapturesPending(), 0);
        QVERIFY(Button("capture")->isEnabled());
        QVERIFY(Button("startKinetic")->isEnabled());
        QCOMPARE(CountOf(Output(), "Chip #1"), 1);
    }

    void closingDuringASeriesWritesItsAverages() {
        Start(500, 1, 100);
        Button("startKinetic")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Status().contains("Kinetic frame 2 of 100") &&
                                     Status().contains("Capturing chip 3 of 4"),
                                 kWaitMs);
        fx->window.reset();
        fx->worker.reset();
        const QDir data(fx->dir.filePath("KineticData"));
        const QStringList files = data.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(data.filePath(files.front()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(CountOf(text, "Kinetic Average"), 4);
        QVERIFY(text.endsWith("\r\n"));
        QVERIFY(!QFile::exists(fx->dir.filePath("Config.json")));
    }

    // "left" runs to the end of the last frame; a frame longer than the interval sets the pace.
    void seriesProgressText_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("capturing");
        QTest::addColumn<int>("began");
        QTest::addColumn<int>("frameMs");
        QTest::addColumn<int>("now");
        QTest::addColumn<QString>("text");
        QTest::newRow("between frames") << 1000 << 10 << 3 << false << 2000 << 100 << 2200
                                        << "Kinetic frame 3 of 10, next in 0.8 s, about 7 s left";
        // 4 chips x 4000 ms at 1 s: the next frame waits for this one's end.
        QTest::newRow("longer than the interval")
            << 1000 << 5 << 4 << true << 48000 << 16000 << 50000
            << "Kinetic frame 4 of 5, next in 14.0 s, about 30 s left";
        QTest::newRow("running over the estimate")
            << 1000 << 5 << 2 << true << 16000 << 16000 << 33000
            << "Kinetic frame 2 of 5, next in 0.0 s, about 48 s left";
        QTest::newRow("overdue between frames")
            << 1000 << 5 << 2 << false << 0 << 1500 << 1600
            << "Kinetic frame 2 of 5, next in 0.0 s, about 5 s left";
        QTest::newRow("last frame running") << 1000 << 5 << 5 << true << 64000 << 16000 << 70000
                                            << "Kinetic frame 5 of 5, about 10 s left";
        QTest::newRow("last frame done")
            << 1000 << 5 << 5 << false << 4000 << 100 << 4100 << "Kinetic frame 5 of 5";
        QTest::newRow("no end") << 2000 << 0 << 4 << false << 6000 << 300 << 7000
                                << "Kinetic frame 4, next in 1.0 s";
    }
    void seriesProgressText() {
        QFETCH(int, interval);
        QFETCH(int, maxCount);
        QFETCH(int, frame);
        QFETCH(bool, capturing);
        QFETCH(int, began);
        QFETCH(int, frameMs);
        QFETCH(int, now);
        QFETCH(QString, text);
        const SeriesPlace clock{interval, maxCount, frame, capturing, began, frameMs};
        QCOMPARE(SeriesProgressText(clock, now), text);
    }

    // 4 chips x 400 ms at 1 s: the note says so, whole, beside the progress.
    void aFrameLongerThanTheIntervalIsNotedWhole() {
        Start(400, 1, 3);
        Button("startKinetic")->click();
        auto* note = fx->Find<QLabel>("seriesNote");
        QVERIFY(note);
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), kWaitMs);
        QVERIFY(note->text().startsWith("One frame takes 1."));
        QVERIFY(
            note->text().endsWith("longer than the series interval of 1.0 s: frames "
                                  "follow each other without a pause"));
        QVERIFY(note->width() >= note->sizeHint().width());
        const QRect shown(note->mapTo(fx->window.get(), QPoint(0, 0)), note->size());
        QVERIFY(fx->window->rect().contains(shown));
        const QRect progress(fx->Find<QLabel>("progressText")->mapTo(fx->window.get(), QPoint()),
                             fx->Find<QLabel>("progressText")->size());
        QVERIFY(!shown.intersects(progress));
        QTRY_VERIFY_WITH_TIMEOUT(!note->isVisible(), kWaitMs);
    }

    // The keys belong to the window: on the plot, where a series is watched, they act as well.
    void keysActOnEveryTab() {
        Start(300, 1, 100);
        fx->window->Tabs().setCurrentIndex(2);
        fx->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fx->window.get()));
        QWidget* window = fx->window.get();

        QTest::keyClick(window, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(Status().contains("Capturing chip 1 of 4"), kWaitMs);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(Output().contains("Capture cancelled"), kWaitMs);
        QVERIFY(fx->Settle());

        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(Status().contains("Kinetic frame 2 of 100"), kWaitMs);
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(Output().contains("Kinetic Average"), kWaitMs);
        QVERIFY(fx->Settle());
        QVERIFY(!Status().contains("Kinetic frame"));

        QTRY_VERIFY(Button("saveImage")->isEnabled());
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(fx->prompts.savePathAsked, 1);
        QCOMPARE(fx->prompts.saveRequest.title, QString("Save Image"));
    }
};

}  // namespace
}  // namespace sorvain::test

QTEST_MAIN(sorvain::test::StopCancelTest)
#include "StopCancelTest.moc"
