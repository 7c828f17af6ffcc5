#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QAreaSeries>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QValueAxis>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include "gui/ContrastBar.h"
#include "gui/DesktopPrompts.h"
#include "gui/FrameFeed.h"
#include "gui/GuiFixture.h"
#include "gui/ImageView.h"
#include "gui/ImageWindowPage.h"
#include "gui/KineticPlotPage.h"
#include "gui/OutputBox.h"
#include "gui/PlotWidthDialog.h"
#include "gui/RegionColours.h"
#include "gui/RegionsPanel.h"
#include "protocol/SimulationControls.h"

using namespace sorvain;
using namespace sorvain::test;

namespace {

constexpr int kWaitMs = 20000;

// The centre of a cell of a 2x2 picture, in the view's own coordinates.
QPoint CellCentre(const ImageView& view, int chip, int row, int column, int width) {
    const int square = view.Image().width() / 2;
    const int cell = square / width;
    const QPoint inImage((chip % 2) * square + column * cell + cell / 2,
                         (chip / 2) * square + row * cell + cell / 2);
    // The picture is drawn at a whole multiple when the view has room for it.
    const int factor = std::max(
        1, std::min(view.width() / view.Image().width(), view.height() / view.Image().height()));
    return inImage * factor;
}

// Answers the next modal widget of type T with the given function once it shows.
template <typename T>
void WhenShown(std::function<void(T*)> answer) {
    QTimer::singleShot(50, qApp, [answer] {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget()))
            answer(widget);
        else
            WhenShown<T>(answer);
    });
}

// The axis covers low..high with ticks on round numbers: 1, 2 or 5 times a power of ten, the
// ends on whole ticks.
void ExpectRoundTicks(const QValueAxis& axis, double low, double high) {
    QVERIFY(axis.min() <= low && axis.max() >= high);
    const double step = (axis.max() - axis.min()) / (axis.tickCount() - 1);
    // The step is a quotient: 0.1 may come out a hair below it.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                 std::abs(mantissa - 5) < 1e-9,
             qPrintable(QString("step %1").arg(step)));
    const double ends = axis.min() / step;
    QVERIFY(std::abs(ends - std::round(ends)) < 1e-9);
}

}  // namespace

// Sets when a frame began, in seconds of the monotonic clock.
void SetSeconds(ChipValues& v, double seconds) {
    v.begun.monotonic = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

class PictureAndPlotTest : public QObject {
    Q_OBJECT

  private slots:
    void hoverReadsTheCellUnderThePointer() {
        GuiFixture fx;
        QVERIFY(fx.Settle());
        for (const char* box : {"channel2", "channel3", "channel4"})
            fx.Find<QCheckBox>(box)->click();
        fx.Find<QPushButton>("capture")->click();
        QVERIFY(fx.Settle());
        ImageView& view = fx.window->ImagePage().Picture();
        QTRY_VERIFY_WITH_TIMEOUT(view.Chips()[3].has_value(), kWaitMs);
        QVERIFY(!view.Image().isNull());

        const ChipFrameValue& chip4 = view.Chips()[3]->frame;
        const QString text = view.ReadOut(CellCentre(view, 3, 5, 7, chip4.width));
        QCOMPARE(text.left(31), QString("Chip 4, row 5, column 7: correc"));
        QVERIFY(text.contains(
            QString("corrected %1, raw %2").arg(chip4.values[5][7]).arg(chip4.raw[5][7])));
        // The instrument sends something for every cell, and the corrected value differs.
        QVERIFY(chip4.raw[5][7] != 0);
        QVERIFY(view.ReadOut(QPoint(-5, 3)).isEmpty());

        // A real pointer move reaches the read-out line.
        auto* readOut = fx.Find<QLabel>("readOut");
        QTest::mouseMove(&view, CellCentre(view, 0, 0, 0, view.Chips()[0]->frame.width));
        QTRY_VERIFY(readOut->text().startsWith("Chip 1, row 0, column 0: "));
    }

    void flippedChipsReadTheMirroredColumnAndConfigReachesTheWidgets() {
        GuiFixture fx(Simulated(4), R"({"ContrastSliderPos":70,"VFlip2":1,"FrameSize":1,)"
                                    R"("ChanMask1":0,"ChanMask2":1,"NumChipsInstalled":4})");
        QVERIFY(fx.Settle());
        // The slider, its value and the scale bar show the contrast of the file.
        QCOMPARE(fx.Find<QSlider>("contrast")->value(), 70);
        QCOMPARE(fx.Find<QLabel>("contrastValue")->text(), QString("Contrast 70"));
        QCOMPARE(fx.Find<ContrastBar>("contrastBar")->Divisor(), 6);
        QVERIFY(fx.Find<QCheckBox>("channel2")->isChecked());
        QVERIFY(!fx.Find<QCheckBox>("channel1")->isChecked());

        fx.Find<QPushButton>("capture")->click();
        QVERIFY(fx.Settle());
        ImageView& view = fx.window->ImagePage().Picture();
        QTRY_VERIFY_WITH_TIMEOUT(view.Chips()[1].has_value(), kWaitMs);
        QCOMPARE(view.Chips()[1]->frame.width, 24);
        // Chip 2 is drawn mirrored: the left-most cell on screen is its last column.
        const QString text = view.ReadOut(CellCentre(view, 1, 2, 0, 24));
        QVERIFY2(text.startsWith("Chip 2, row 2, column 23: "), qPrintable(text));
    }

    void autoContrastAndDraggingRedrawOnlyTheScreen() {
        GuiFixture fx;
        QVERIFY(fx.Settle());
        fx.Find<QPushButton>("capture")->click();
        ImageView& view = fx.window->ImagePage().Picture();
        QTRY_VERIFY_WITH_TIMEOUT(view.Chips()[0].has_value() && !view.Image().isNull(), kWaitMs);
        const QImage session = view.Image();
        auto* bar = fx.Find<ContrastBar>("contrastBar");
        QCOMPARE(bar->Divisor(), 16);

        fx.Find<QCheckBox>("autoContrast")->click();
        int brightest = 0;
        for (const auto& row : view.Chips()[0]->frame.values)
            for (int32_t v : row)
                brightest = std::max(brightest, v);
        QCOMPARE(bar->Divisor(), view.AutoDivisor());
        QVERIFY(255 * bar->Divisor() >= brightest && 255 * (bar->Divisor() - 1) < brightest);
        // The session's picture, the one that is saved, is unchanged.
        QCOMPARE(view.Image(), session);
        fx.Find<QCheckBox>("autoContrast")->click();
        QCOMPARE(bar->Divisor(), 16);

        // While dragged the value and the scale follow; the session hears only the release.
        auto* slider = fx.Find<QSlider>("contrast");
        slider->setSliderDown(true);
        slider->setSliderPosition(100);
        QCOMPARE(fx.Find<QLabel>("contrastValue")->text(), QString("Contrast 100"));
        QCOMPARE(bar->Divisor(), 2);
        QCOMPARE(fx.Read([](Session& s) { return s.CurrentSettings().m_nContrastPos; }), 0);
        slider->setSliderDown(false);
        QCOMPARE(fx.Read([](Session& s) { return s.CurrentSettings().m_nContrastPos; }), 100);
    }

    void aSeriesPlotsOnePointPerFrameAndClearBufferEmptiesIt() {
        GuiFixture fx;
        QVERIFY(fx.Settle());
        fx.Find<QCheckBox>("channel2")->click();
        QVERIFY(fx.Read([](Session& s) {
            s.OnKineticPropertiesOk(1, 3);
            return true;
        }));
        fx.Find<QPushButton>("startKinetic")->click();
        QTRY_VERIFY_WITH_TIMEOUT(fx.window->ImagePage().Output().Text().contains("Kinetic Average"),
                                 kWaitMs);
        KineticPlotPage& plot = fx.window->Plot();
        QCOMPARE(fx.window->Tabs().tabText(2), QString("Kinetic plot"));
        QCOMPARE(plot.Points(1).size(), 3);
        QCOMPARE(plot.Points(2).size(), 3);
        QCOMPARE(plot.Points(3).size(), 0);
        // About one second apart, starting at zero.
        QCOMPARE(plot.Points(1).front().x(), 0.0);
        QVERIFY(plot.Points(1).back().x() > 1.5 && plot.Points(1).back().x() < 10.0);
        // Each chip's band is the mean +- sample SD of the frame means it plotted.
        QChart* chart = fx.Find<QChartView>("plotView")->chart();
        const auto bandOf = [chart](int chip) -> QAreaSeries* {
            for (QAbstractSeries* series : chart->series())
                if (auto* area = qobject_cast<QAreaSeries*>(series);
                    area && area->name().startsWith(QString("Chip %1 ").arg(chip)))
                    return area;
            return nullptr;
        };
        QTRY_VERIFY(bandOf(1) && bandOf(2));
        QVERIFY(!bandOf(3));
        for (int chip = 1; chip <= 2; ++chip) {
            double mean = 0, squares = 0;
            for (const QPointF& p : plot.Points(chip))
                mean += p.y() / 3;
            for (const QPointF& p : plot.Points(chip))
                squares += (p.y() - mean) * (p.y() - mean);
            const double sd = std::sqrt(squares / 2);
            const QPointF top = bandOf(chip)->upperSeries()->at(1);
            const QPointF bottom = bandOf(chip)->lowerSeries()->at(0);
            QVERIFY2(
                std::abs(top.y() - (mean + sd)) < 1e-9 && std::abs(bottom.y() - (mean - sd)) < 1e-9,
                qPrintable(QString("%1 +- %2 against %3..%4")
                               .arg(mean)
                               .arg(sd)
                               .arg(bottom.y())
                               .arg(top.y())));
            QCOMPARE(bottom.x(), plot.Points(chip).front().x());
            QCOMPARE(top.x(), plot.Points(chip).back().x());
        }

        // A single capture adds one more point per chip, on a curve of its own.
        fx.Find<QPushButton>("capture")->click();
        QVERIFY(fx.Settle());
        QTRY_COMPARE(plot.Points(1).size(), 4);
        QCOMPARE(plot.Curves(1), 2);
        QCOMPARE(plot.Curves(2), 2);

        fx.window->findChild<QPushButton*>("copyPlotData")->click();
        const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 8);
        QCOMPARE(lines.front(), QString("Seconds\tChip\tMean"));
        QCOMPARE(lines.at(1).split('\t').at(1), QString("1"));
        QCOMPARE(lines.at(1).split('\t').at(2),
                 QString::number(plot.Points(1).front().y(), 'f', 6));

        fx.prompts.askAnswer = true;
        fx.Find<QPushButton>("clearBuffer")->click();
        QVERIFY(fx.Settle());
        QTRY_COMPARE(plot.Points(1).size(), 0);
        QCOMPARE(plot.Points(2).size(), 0);
    }

    void theDrawnPictureFollowsEachChangeOfChipsDivisorAndFlips() {
        ImageView view(nullptr);
        view.resize(336, 336);
        QImage session(24, 24, QImage::Format_Grayscale8);
        session.fill(7);
        PictureContent content;
        content.grid = ChipGrid{CellSizes{1, 2}, 1};
        ShownChip chip;
        chip.frame.values[0][0] = 2550;
        content.chips[0] = chip;
        view.SetPicture(session, content);
        // One chip of 12 fills the 24-pixel picture, drawn 14 times: a cell is 28 screen pixels.
        const auto grey = [&view](int column) {
            return qGray(view.grab().toImage().pixel(column * 28 + 14, 14));
        };
        QCOMPARE(grey(0), 7);
        view.SetDrawDivisor(10);
        QCOMPARE(grey(0), 255);
        QCOMPARE(grey(1), 0);
        content.chips[0]->frame.values[0][0] = 1000;
        view.SetPicture(session, content);
        QCOMPARE(grey(0), 100);
        content.grid.flips = {true, false, false, false};
        view.SetPicture(session, content);
        QCOMPARE(grey(0), 0);
        QCOMPARE(grey(11), 100);
        view.SetDrawDivisor(0);
        QCOMPARE(grey(11), 7);
        view.SetPicture(QImage(), content);
        view.SetDrawDivisor(20);
        session.fill(9);
        view.SetPicture(session, content);
        QCOMPARE(grey(11), 50);
        QCOMPARE(grey(5), 0);
        view.SetPicture(session, PictureContent{content.grid, {}});
        QCOMPARE(grey(11), 9);
    }

    void plotAxesFollowThePointsAndStartAgainOnClear() {
        FrameFeed feed(nullptr);
        ScriptedPrompts prompts;
        KineticPlotPage plot(feed, prompts, nullptr);
        const QChart* chart = plot.findChild<QChartView*>("plotView")->chart();
        const auto* time = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
        const auto* average = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
        const auto frame = [&feed](int chip, double seconds, int64_t value, bool complete) {
            ChipValues v;
            v.chip = chip;
            SetSeconds(v, seconds);
            v.complete = complete;
            // Only a complete frame has a mean.
            if (complete)
                v.mean = double(value);
            emit feed.frameFinished(v);
        };
        frame(1, 10.0, 100, true);
        frame(2, 12.0, 300, true);
        frame(1, 13.0, 50, true);
        frame(2, 40.0, 9000, false);  // cut short: not plotted
        ExpectRoundTicks(*time, 0.0, 3.0);
        QCOMPARE(time->min(), 0.0);
        ExpectRoundTicks(*average, 50.0, 300.0);

        plot.Clear();
        ExpectRoundTicks(*time, 0.0, 1.0);
        ExpectRoundTicks(*average, 0.0, 1.0);
        // The first point after a clear sets the bounds afresh.
        frame(3, 20.0, 500, true);
        ExpectRoundTicks(*time, 0.0, 1.0);
        ExpectRoundTicks(*average, 499.0, 501.0);
        QVERIFY(average->max() - average->min() <= 10.0);
        // An empty plot shows plain numbers, not a list of zeros.
        QCOMPARE(time->labelFormat(), QString("%g"));
        QCOMPARE(average->labelFormat(), QString("%g"));
        QCOMPARE(time->titleText(), QString("Time since the first frame (s)"));
        QCOMPARE(average->titleText(), QString("Frame mean (corrected value)"));
    }

    // Each series and each single capture is a curve of its own; the legend names only the chips
    // that delivered, and a click on an entry hides or shows all that chip's curves.
    void runsAreCurvesOfTheirOwnAndTheLegendTogglesAChip() {
        FrameFeed feed(nullptr);
        ScriptedPrompts prompts;
        KineticPlotPage plot(feed, prompts, nullptr);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        QChart* chart = plot.findChild<QChartView*>("plotView")->chart();
        const auto frame = [&feed](int chip, double seconds, int64_t value) {
            ChipValues v;
            v.chip = chip;
            SetSeconds(v, seconds);
            v.mean = double(value);
            emit feed.frameFinished(v);
        };
        plot.BeginSeries();
        for (int k = 0; k < 3; ++k) {
            plot.BeginCapture();
            frame(1, k, 100 + k);
            frame(2, k, 200 + k);
        }
        plot.EndSeries();
        plot.BeginCapture();
        frame(1, 5.0, 90);
        frame(2, 5.0, 190);
        plot.BeginCapture();
        frame(1, 7.0, 95);

        QCOMPARE(plot.Curves(1), 3);
        QCOMPARE(plot.Curves(2), 2);
        QCOMPARE(plot.Curves(3), 0);
        QCOMPARE(plot.Points(1).size(), 5);
        const auto curvesOf = [chart](const QString& name) {
            QList<QLineSeries*> lines;
            for (QAbstractSeries* series : chart->series())
                if (auto* line = qobject_cast<QLineSeries*>(series);
                    line && line->name() == name && line->count() > 0)
                    lines << line;
            return lines;
        };
        QList<int> sizes;
        for (QLineSeries* line : curvesOf("Chip 1"))
            sizes << static_cast<int>(line->count());
        QCOMPARE(sizes, (QList<int>{3, 1, 1}));

        // The legend lays its entries out after the event loop's turn.
        const auto legend = [chart] {
            QCoreApplication::processEvents();
            QStringList shown;
            for (QLegendMarker* marker : chart->legend()->markers())
                if (marker->isVisible())
                    shown << marker->label();
            return shown;
        };
        QCOMPARE(legend(), (QStringList{"Chip 1", "Chip 2"}));
        QLegendMarker* chip1 = nullptr;
        for (QLegendMarker* marker : chart->legend()->markers())
            if (marker->isVisible() && marker->label() == "Chip 1")
                chip1 = marker;
        emit chip1->clicked();
        for (QLineSeries* line : curvesOf("Chip 1"))
            QVERIFY(!line->isVisible());
        for (QLineSeries* line : curvesOf("Chip 2"))
            QVERIFY(line->isVisible());
        QCOMPARE(legend(), (QStringList{"Chip 1", "Chip 2"}));  // greyed, still there to click
        // A curve that starts while its chip is hidden is hidden too.
        plot.BeginCapture();
        frame(1, 9.0, 99);
        QCOMPARE(plot.Curves(1), 4);
        for (QLineSeries* line : curvesOf("Chip 1"))
            QVERIFY(!line->isVisible());
        emit chip1->clicked();
        for (QLineSeries* line : curvesOf("Chip 1"))
            QVERIFY(line->isVisible());

        plot.Clear();
        QCOMPARE(plot.Curves(1), 0);
        QVERIFY(legend().isEmpty());
    }

    // At a series' end each chip with two or more complete frames gets its mean +- sample SD of
    // the frame means as a band over the series' time span, hidden and shown with its curves.
    void aSeriesEndsWithItsMeanAndSdBand() {
        FrameFeed feed(nullptr);
        ScriptedPrompts prompts;
        KineticPlotPage plot(feed, prompts, nullptr);
        QChart* chart = plot.findChild<QChartView*>("plotView")->chart();
        const auto bands = [chart] {
            QList<QAreaSeries*> areas;
            for (QAbstractSeries* series : chart->series())
                if (auto* area = qobject_cast<QAreaSeries*>(series))
                    areas << area;
            return areas;
        };
        // Chip 1: three complete frames and one cut short; chip 2 a single frame, no spread.
        SeriesStatistics statistics;
        const auto frame = [&](int chip, double seconds, std::optional<double> mean) {
            ChipValues v;
            v.chip = chip;
            SetSeconds(v, seconds);
            v.mean = mean;
            v.complete = mean.has_value();
            statistics.Add(v);
            emit feed.frameFinished(v);
        };
        plot.BeginSeries();
        frame(1, 10.0, 100.0);
        frame(2, 10.0, 50.0);
        frame(1, 12.0, 102.0);
        frame(1, 14.0, 107.0);
        frame(1, 16.0, std::nullopt);
        std::array<PixelGrid<int32_t>, 4> averages{};
        feed.OnSeriesFinished({2, 12, 4, averages, {}, statistics});
        plot.EndSeries();

        QCOMPARE(bands().size(), 1);
        QAreaSeries* band = bands().front();
        // Mean 103, SD sqrt((9 + 1 + 16) / 2) = sqrt(13), from the first to the last frame.
        const double sd = std::sqrt(13.0);
        QCOMPARE(band->upperSeries()->points(), (QList<QPointF>{{0.0, 103 + sd}, {4.0, 103 + sd}}));
        QCOMPARE(band->lowerSeries()->points(), (QList<QPointF>{{0.0, 103 - sd}, {4.0, 103 - sd}}));
        QCOMPARE(band->brush().color().rgb(), QColor(0x00, 0x72, 0xB2).rgb());
        QVERIFY(band->brush().color().alphaF() < 0.5);
        QVERIFY(band->isVisible());
        // The axis shows the whole band, which reaches past the points.
        const auto* average = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
        QVERIFY(average->min() <= 103 - sd && average->max() >= 103 + sd);
        // The chip's legend entry stands for the band too; the band has none of its own.
        QCoreApplication::processEvents();
        QLegendMarker* chip1 = nullptr;
        QStringList shown;
        for (QLegendMarker* marker : chart->legend()->markers())
            if (marker->isVisible()) {
                shown << marker->label();
                if (marker->label() == "Chip 1")
                    chip1 = marker;
            }
        QCOMPARE(shown, (QStringList{"Chip 1", "Chip 2"}));
        emit chip1->clicked();
        QVERIFY(!band->isVisible());
        for (QLegendMarker* marker : chart->legend()->markers(band))
            QVERIFY(!marker->isVisible());
        emit chip1->clicked();
        QVERIFY(band->isVisible());

        // A later series has a band of its own; Clear takes them all away.
        statistics.Clear();
        plot.BeginSeries();
        frame(1, 30.0, 90.0);
        frame(1, 31.0, 92.0);
        feed.OnSeriesFinished({1, 12, 2, averages, {}, statistics});
        QCOMPARE(bands().size(), 2);
        QCOMPARE(bands().back()->upperSeries()->at(0), QPointF(20.0, 91 + std::sqrt(2.0)));
        plot.Clear();
        QVERIFY(bands().isEmpty());
    }

    // The wheel zooms in, new points leave the zoomed view alone, "Reset zoom" shows them all.
    void theWheelZoomsAndResetShowsAll() {
        FrameFeed feed(nullptr);
        ScriptedPrompts prompts;
        KineticPlotPage plot(feed, prompts, nullptr);
        plot.resize(600, 400);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        auto* view = plot.findChild<QChartView*>("plotView");
        const auto* time = qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Horizontal).front());
        for (int k = 0; k <= 10; ++k) {
            ChipValues v;
            SetSeconds(v, k);
            v.mean = double(100 + k);
            emit feed.frameFinished(v);
        }
        const double fullWidth = time->max() - time->min();
        const QPointF centre = view->viewport()->rect().center();
        QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY(time->max() - time->min() < fullWidth * 0.75);
        // The zoomed range is where the wheel left it; its ticks still fall on round numbers.
        QCOMPARE(time->tickType(), QValueAxis::TicksDynamic);
        const double step = time->tickInterval();
        // The step is a quotient: 0.1 may come out a hair below it.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                     std::abs(mantissa - 5) < 1e-9,
                 qPrintable(QString("step %1").arg(step)));
        QCOMPARE(time->tickAnchor(), 0.0);
        const double ticks = (time->max() - time->min()) / step;
        QVERIFY(ticks >= 2 && ticks <= 12);
        ChipValues later;
        SetSeconds(later, 30.0);
        later.mean = double(120);
        emit feed.frameFinished(later);
        QVERIFY(time->max() < 30.0);
        plot.findChild<QPushButton*>("resetZoom")->click();
        QVERIFY(time->max() >= 30.0);
        QCOMPARE(time->min(), 0.0);
        QCOMPARE(time->tickType(), QValueAxis::TicksFixed);
    }

    // PNG at the width asked for, SVG and PDF as vector drawings, CSV of the points; where the
    // plot went is handed on, a failure says why beside the button.
    void savePlotWritesWhereThePromptsSayAndSaysSo() {
        FrameFeed feed(nullptr);
        ScriptedPrompts prompts;
        KineticPlotPage plot(feed, prompts, nullptr);
        plot.resize(600, 400);
        QSignalSpy saved(&plot, &KineticPlotPage::saved);
        auto* save = plot.findChild<QPushButton*>("savePlot");
        const auto* readOut = plot.findChild<QLabel*>("plotReadOut");
        save->click();  // cancelled
        QCOMPARE(prompts.savePathAsked, 1);
        QCOMPARE(prompts.saveRequest.title, QString("Save plot"));
        QCOMPARE(prompts.saveRequest.filters,
                 (QStringList{"Png (*.png)", "Svg (*.svg)", "Pdf (*.pdf)", "Csv (*.csv)"}));
        QCOMPARE(prompts.saveRequest.suffix, QString("png"));
        QVERIFY(readOut->text().isEmpty());
        QCOMPARE(prompts.dialogsRun, 0);

        QTemporaryDir dir;
        ChipValues v;
        SetSeconds(v, 3.0);
        v.mean = double(250);
        emit feed.frameFinished(v);
        // A PNG asks for its width; the height keeps the plot's shape.
        const QSize onScreen = plot.findChild<QChartView*>("plotView")->viewport()->size();
        prompts.savePath = dir.filePath("plot.png");
        prompts.onDialog = [](QDialog& dialog) {
            auto* width = dialog.findChild<QSpinBox*>("pngWidth");
            QVERIFY(width);
            width->setValue(1800);
            Press(dialog, QDialogButtonBox::Ok);
        };
        save->click();
        QCOMPARE(prompts.dialogsRun, 1);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toString(), prompts.savePath);
        const QImage png(prompts.savePath);
        QCOMPARE(png.width(), 1800);
        QCOMPARE(png.height(), qRound(1800.0 * onScreen.height() / onScreen.width()));
        // Cancelled at the width, nothing is written.
        prompts.savePath = dir.filePath("cancelled.png");
        prompts.onDialog = nullptr;
        save->click();
        QVERIFY(!QFile::exists(prompts.savePath));
        QCOMPARE(saved.count(), 1);

        prompts.savePath = dir.filePath("plot.svg");
        save->click();
        QCOMPARE(saved.count(), 2);
        QFile svg(prompts.savePath);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        QStringList texts;
        bool root = false;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && !root)
                root = xml.name() == QLatin1String("svg");
            if (xml.tokenType() == QXmlStreamReader::Characters)
                texts << xml.text().toString().trimmed();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(root);
        QVERIFY(texts.contains("Frame mean per chip"));

        prompts.savePath = dir.filePath("plot.pdf");
        save->click();
        QCOMPARE(saved.count(), 3);
        QFile pdf(prompts.savePath);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        prompts.savePath = dir.filePath("plot.csv");
        save->click();
        QFile csv(prompts.savePath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), QByteArray("Seconds,Chip,Mean\n0.000,1,250.000000\n"));
        QVERIFY(readOut->text().isEmpty());
        for (const char* name : {"missing/plot.svg", "missing/plot.csv"}) {
            prompts.savePath = dir.filePath(name);
            save->click();
            QVERIFY2(readOut->text().startsWith("Could not save " + prompts.savePath + ": "),
                     qPrintable(readOut->text()));
            QVERIFY(!QFile::exists(prompts.savePath));
        }
        prompts.savePath = dir.filePath("missing/plot.png");
        prompts.onDialog = [](QDialog& dialog) { Press(dialog, QDialogButtonBox::Ok); };
        save->click();
        QVERIFY2(readOut->text().startsWith("Could not save " + prompts.savePath + ": "),
                 qPrintable(readOut->text()));
        QCOMPARE(saved.count(), 4);
    }

    void realPromptsRunAndAreClosedByTimers() {
        // The desktop's own prompts: a real question box and a real file dialog.
        QTemporaryDir dir;
        SessionOptions options;
        options.configPath = dir.filePath("Config.json").toStdString();
        options.workingDir = dir.path().toStdString();
        DesktopPrompts prompts;
        SessionWorker worker(Simulated(4), options);
        MainWindow window(worker, prompts);
        window.show();
        worker.Start();
        // The start-up box about the missing Config.json is a real one too.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()),
                                 kWaitMs);
        auto* startBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QCOMPARE(startBox->text(), QString("Can't find the configuration json file"));
        startBox->accept();
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        window.findChild<QPushButton*>("capture")->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.Plot().Points(1).size(), 1, kWaitMs);

        QString question;
        WhenShown<QMessageBox>([&question](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Cancel)->click();
        });
        window.findChild<QPushButton*>("clearBuffer")->click();
        QCOMPARE(question, QString("Clear data buffer?"));
        QCOMPARE(window.Plot().Points(1).size(), 1);

        const QString path = dir.filePath("plot.png");
        QString title;
        WhenShown<QFileDialog>([&title, path](QFileDialog* dialog) {
            title = dialog->windowTitle();
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
            static_cast<QDialog*>(dialog)->accept();
        });
        WhenShown<PlotWidthDialog>([](PlotWidthDialog* dialog) {
            dialog->Width()->setValue(900);
            dialog->accept();
        });
        window.findChild<QPushButton*>("savePlot")->click();
        QCOMPARE(title, QString("Save plot"));
        const QImage saved(path);
        QCOMPARE(saved.width(), 900);
        QCOMPARE(window.statusBar()->currentMessage(), "Plot saved: " + path);

        // The Save Image dialog opens again in the folder the user went to the time before.
        const QString shots = dir.filePath("shots");
        QVERIFY(QDir().mkpath(shots));
        WhenShown<QFileDialog>([shots](QFileDialog* dialog) {
            dialog->setDirectory(shots);
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText("first.bmp");
            static_cast<QDialog*>(dialog)->accept();
        });
        window.findChild<QPushButton*>("saveImage")->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shots + "/first.bmp"), kWaitMs);
        QString opened;
        WhenShown<QFileDialog>([&opened](QFileDialog* dialog) {
            opened = dialog->directory().absolutePath();
            static_cast<QDialog*>(dialog)->reject();
        });
        window.findChild<QPushButton*>("saveImage")->click();
        QCOMPARE(opened, QDir(shots).absolutePath());
    }

    void theInstrumentMenuUnplugsPlugsAndSetsFaults() {
        GuiFixture fx;
        QVERIFY(fx.Settle());
        SimulationControls* controls = fx.worker->Controls();
        QVERIFY(controls);
        auto* menu = fx.Find<QMenu>("instrumentMenu");
        auto entry = [&](const char* name) -> QAction* {
            menu->popup(QPoint(0, 0));
            QAction* found = nullptr;
            if (!QTest::qWaitFor(
                    [&] { return (found = menu->findChild<QAction*>(name)) != nullptr; }, kWaitMs))
                return nullptr;
            return found;
        };
        QAction* plugged = entry("simPlugged");
        QVERIFY(plugged && plugged->isChecked());
        plugged->trigger();
        menu->close();
        QTRY_COMPARE_WITH_TIMEOUT(fx.Find<QLabel>("deviceStatus")->text(),
                                  QString("Device Not Detected"), kWaitMs);
        QVERIFY(!controls->Plugged());

        // Chip count and a fault through the menu's real number dialogs.
        WhenShown<QInputDialog>([](QInputDialog* d) {
            d->setIntValue(2);
            d->accept();
        });
        entry("simChips")->trigger();
        menu->close();
        QCOMPARE(controls->Chips(), 2);
        WhenShown<QInputDialog>([](QInputDialog* d) {
            d->setIntValue(3);
            d->accept();
        });
        entry("simErrorF1")->trigger();
        menu->close();
        QCOMPARE(controls->Faults().errorF1ChipIndex, 2);
        WhenShown<QInputDialog>([](QInputDialog* d) { d->reject(); });
        entry("simDrop")->trigger();
        menu->close();
        QCOMPARE(controls->Faults().dropEveryNthReply, 0);

        // Plugged back, the arrival brings the instrument up again.
        QAction* again = entry("simPlugged");
        QVERIFY(!again->isChecked());
        again->trigger();
        menu->close();
        QTRY_COMPARE_WITH_TIMEOUT(fx.Find<QLabel>("deviceStatus")->text(),
                                  QString("KDR70 Device Detected"), kWaitMs);
        QVERIFY(fx.Settle());
        QCOMPARE(fx.Read([](Session& s) { return s.DeviceAttached(); }), true);
    }

    void aRegionDrawnOnThePictureIsRenamedPlottedAndRemoved() {
        GuiFixture fx;
        QVERIFY(fx.Settle());
        fx.Find<QCheckBox>("channel2")->click();
        fx.Find<QPushButton>("capture")->click();
        QVERIFY(fx.Settle());
        ImageView& view = fx.window->ImagePage().Picture();
        QTRY_VERIFY_WITH_TIMEOUT(view.Chips()[1].has_value(), kWaitMs);
        const int width = view.Chips()[1]->frame.width;
        RegionsPanel& panel = fx.window->Regions();

        // Dragged over chip 2 from row 3, column 2 to row 5, column 4.
        QTest::mousePress(&view, Qt::LeftButton, {}, CellCentre(view, 1, 3, 2, width));
        QTest::mouseMove(&view, CellCentre(view, 1, 5, 4, width));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, CellCentre(view, 1, 5, 4, width));
        QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), QStringList{"Region 1"}, kWaitMs);
        const auto drawn = fx.Read([](Session& s) { return s.Regions(); });
        QVERIFY(drawn && drawn->regions.size() == 1);
        QCOMPARE(drawn->regions[0].chip, 2);
        QVERIFY(drawn->regions[0].rect == (RegionRect{3, 2, 3, 3}));

        // A double-click renames it.
        fx.prompts.onDialog = [](QDialog& d) {
            d.findChild<QLineEdit*>("regionName")->setText("spot");
            Press(d, QDialogButtonBox::Ok);
        };
        QTest::mouseDClick(&view, Qt::LeftButton, {}, CellCentre(view, 1, 4, 3, width));
        QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), QStringList{"spot"}, kWaitMs);

        // Two captures: the curve holds each frame's mean over the nine pixels.
        for (int n = 0; n < 2; ++n) {
            fx.Find<QPushButton>("capture")->click();
            QVERIFY(fx.Settle());
        }
        QTRY_VERIFY_WITH_TIMEOUT(panel.Curve("spot") && panel.Curve("spot")->count() == 2, kWaitMs);
        const ChipFrameValue& last = view.Chips()[1]->frame;
        double sum = 0;
        for (int r = 3; r <= 5; ++r)
            for (int c = 2; c <= 4; ++c)
                sum += last.values[r][c];
        QCOMPARE(panel.Curve("spot")->at(1).y(), sum / 9);
        QCOMPARE(panel.Curve("spot")->color(), RegionColour(0));  // its outline's colour
        // The value axis has its unit and its ends on round numbers, like the kinetic plot's.
        auto* value = qobject_cast<QValueAxis*>(panel.Curve("spot")->attachedAxes().at(1));
        QVERIFY(value);
        QCOMPARE(value->titleText(), QString("Mean (corrected value)"));
        ExpectRoundTicks(*value, sum / 9, sum / 9);
        panel.ShowFigure(RegionsPanel::Figure::Dff0);
        QCOMPARE(panel.Curve("spot")->count(), 0);  // F0 needs five frames

        // Saved from the File menu; a click selects it, Delete removes it; loaded back.
        auto fileAction = [&](const QString& text) {
            for (QAction* menu : fx.window->menuBar()->actions())
                if (menu->text() == "&File")
                    for (QAction* action : menu->menu()->actions())
                        if (action->text() == text)
                            return action;
            return static_cast<QAction*>(nullptr);
        };
        fx.prompts.savePath = fx.dir.filePath("regions.json");
        fileAction("&Save regions...")->trigger();
        QVERIFY(fx.Settle());
        QVERIFY(QFile::exists(fx.prompts.savePath));
        QTest::mouseClick(&view, Qt::LeftButton, {}, CellCentre(view, 1, 4, 3, width));
        QCOMPARE(view.SelectedRegion(), QString("spot"));
        QTest::keyClick(&view, Qt::Key_Delete);
        QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), QStringList{}, kWaitMs);
        QVERIFY(!panel.Curve("spot"));
        fx.prompts.openPath = fx.prompts.savePath;
        fileAction("&Load regions...")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), QStringList{"spot"}, kWaitMs);
    }
};

QTEST_MAIN(PictureAndPlotTest)
#include "PictureAndPlotTest.moc"
