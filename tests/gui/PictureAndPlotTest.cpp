#include <cmath>
#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include "acquisition/ChipImage.h"
#include "gui/ContrastBar.h"
#include "gui/DesktopPrompts.h"
#include "gui/FitTable.h"
#include "gui/FrameFeed.h"
#include "gui/GridDialog.h"
#include "gui/GuiFixture.h"
#include "gui/ImageView.h"
#include "gui/ImageWindowPage.h"
#include "gui/KineticPlotPage.h"
#include "gui/OutputBox.h"
#include "gui/Plot.h"
#include "gui/PlotWidthDialog.h"
#include "gui/RegionColours.h"
#include "gui/RegionsPanel.h"
#include "gui/RunBar.h"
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
void ExpectRoundTicks(const Plot::Axis& axis, double low, double high) {
    QVERIFY2(axis.low <= low && axis.high >= high,
             qPrintable(
                 QString("%1..%2 against %3..%4").arg(axis.low).arg(axis.high).arg(low).arg(high)));
    const double step = axis.step;
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                 std::abs(mantissa - 5) < 1e-9,
             qPrintable(QString("step %1").arg(step)));
    for (double end : {axis.low, axis.high})
        QVERIFY(std::abs(end / step - std::round(end / step)) < 1e-9);
}

// The plot's drawing surface, where the pointer acts.
QWidget* Canvas(Plot& plot) {
    return plot.findChild<QWidget*>("plotCanvas");
}

// A plot or a page of that size on screen.
bool Shown(QWidget& widget, int width, int height) {
    widget.resize(width, height);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

// Whether any pixel of the picture has exactly that colour.
bool HasColour(const QImage& picture, const QColor& colour) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF))
                return true;
    }
    return false;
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
        const auto bandOf = [&plot](int chip) -> std::optional<Plot::BandInfo> {
            for (const Plot::BandInfo& band : plot.Drawing().Bands())
                if (band.readOut.startsWith(QString("Chip %1 ").arg(chip)))
                    return band;
            return std::nullopt;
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
            const Plot::BandInfo band = *bandOf(chip);
            QVERIFY2(
                std::abs(band.high - (mean + sd)) < 1e-9 && std::abs(band.low - (mean - sd)) < 1e-9,
                qPrintable(QString("%1 +- %2 against %3..%4")
                               .arg(mean)
                               .arg(sd)
                               .arg(band.low)
                               .arg(band.high)));
            QCOMPARE(band.from, plot.Points(chip).front().x());
            QCOMPARE(band.to, plot.Points(chip).back().x());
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
        const Plot& drawing = plot.Drawing();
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
        ExpectRoundTicks(drawing.XAxis(), 0.0, 3.0);
        QCOMPARE(drawing.XAxis().low, 0.0);
        ExpectRoundTicks(drawing.YAxis(), 50.0, 300.0);

        plot.Clear();
        ExpectRoundTicks(drawing.XAxis(), 0.0, 1.0);
        ExpectRoundTicks(drawing.YAxis(), 0.0, 1.0);
        // The first point after a clear sets the bounds afresh.
        frame(3, 20.0, 500, true);
        ExpectRoundTicks(drawing.XAxis(), 0.0, 1.0);
        ExpectRoundTicks(drawing.YAxis(), 499.0, 501.0);
        QVERIFY(drawing.YAxis().high - drawing.YAxis().low <= 10.0);
        // Every label with the decimals of the step: "0.2" beside "1.0", never "1" or "-0".
        const QStringList labels = drawing.TickLabels(Qt::Horizontal);
        QVERIFY(labels.size() >= 3);
        for (const QString& label : labels)
            QVERIFY2(QRegularExpression("^[0-9]+\\.[0-9]$").match(label).hasMatch(),
                     qPrintable(labels.join(' ')));
        QCOMPARE(drawing.XAxis().title, QString("Time since the first frame (s)"));
        QCOMPARE(drawing.YAxis().title, QString("Frame mean (corrected value)"));
    }

    // Each series and each single capture is a curve of its own; the legend names only the chips
    // that delivered, and a click on an entry hides or shows all that chip's curves.
    void runsAreCurvesOfTheirOwnAndTheLegendTogglesAChip() {
        FrameFeed feed(nullptr);
        ScriptedPrompts prompts;
        KineticPlotPage plot(feed, prompts, nullptr);
        QVERIFY(Shown(plot, 700, 450));
        Plot& drawing = plot.Drawing();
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
        const auto curvesOf = [&drawing](const QString& name) {
            std::vector<Plot::CurveInfo> curves;
            for (const Plot::CurveInfo& curve : drawing.Curves())
                if (curve.name == name)
                    curves.push_back(curve);
            return curves;
        };
        QList<int> sizes;
        for (const Plot::CurveInfo& curve : curvesOf("Chip 1"))
            sizes << static_cast<int>(curve.points);
        QCOMPARE(sizes, (QList<int>{3, 1, 1}));

        QCOMPARE(drawing.Entries(), (QStringList{"Chip 1", "Chip 2"}));
        const auto clickEntry = [&drawing](int chip) {
            QTest::mouseClick(Canvas(drawing), Qt::LeftButton, {},
                              drawing.EntryRect(chip - 1).center());
        };
        const QColor chip1(0x00, 0x72, 0xB2);
        const QColor chip2(0xD5, 0x5E, 0x00);
        drawing.Redraw();
        QVERIFY(HasColour(Canvas(drawing)->grab().toImage(), chip1));
        clickEntry(1);
        for (const Plot::CurveInfo& curve : curvesOf("Chip 1"))
            QVERIFY(!curve.shown);
        for (const Plot::CurveInfo& curve : curvesOf("Chip 2"))
            QVERIFY(curve.shown);
        QCOMPARE(drawing.Entries(), (QStringList{"Chip 1", "Chip 2"}));  // greyed, still there
        // Not a pixel of the hidden chip's colour is left on screen: no dot of the single
        // captures, no piece of a line; and none after a zoom either.
        drawing.Redraw();
        QVERIFY(!HasColour(Canvas(drawing)->grab().toImage(), chip1));
        QVERIFY(HasColour(Canvas(drawing)->grab().toImage(), chip2));
        const QPoint centre = Canvas(drawing)->rect().center();
        QWheelEvent wheel(centre, Canvas(drawing)->mapToGlobal(centre), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Canvas(drawing), &wheel);
        QVERIFY(drawing.Zoomed());
        drawing.Redraw();
        QVERIFY(!HasColour(Canvas(drawing)->grab().toImage(), chip1));
        // A curve that starts while its chip is hidden is hidden too.
        plot.BeginCapture();
        frame(1, 9.0, 99);
        QCOMPARE(plot.Curves(1), 4);
        for (const Plot::CurveInfo& curve : curvesOf("Chip 1"))
            QVERIFY(!curve.shown);
        drawing.Redraw();
        QVERIFY(!HasColour(Canvas(drawing)->grab().toImage(), chip1));
        clickEntry(1);
        for (const Plot::CurveInfo& curve : curvesOf("Chip 1"))
            QVERIFY(curve.shown);
        drawing.Redraw();
        QVERIFY(HasColour(Canvas(drawing)->grab().toImage(), chip1));

        plot.Clear();
        QCOMPARE(plot.Curves(1), 0);
        QVERIFY(drawing.Entries().isEmpty());
    }

    // At a series' end each chip with two or more complete frames gets its mean +- sample SD of
    // the frame means as a band over the series' time span, hidden and shown with its curves.
    void aSeriesEndsWithItsMeanAndSdBand() {
        FrameFeed feed(nullptr);
        ScriptedPrompts prompts;
        KineticPlotPage plot(feed, prompts, nullptr);
        QVERIFY(Shown(plot, 700, 450));
        Plot& drawing = plot.Drawing();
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

        QCOMPARE(drawing.Bands().size(), size_t(1));
        Plot::BandInfo band = drawing.Bands().front();
        // Mean 103, SD sqrt((9 + 1 + 16) / 2) = sqrt(13), from the first to the last frame.
        const double sd = std::sqrt(13.0);
        QCOMPARE(band.from, 0.0);
        QCOMPARE(band.to, 4.0);
        QCOMPARE(band.low, 103 - sd);
        QCOMPARE(band.high, 103 + sd);
        QCOMPARE(band.mean, 103.0);
        QCOMPARE(band.colour.rgb(), QColor(0x00, 0x72, 0xB2).rgb());
        QVERIFY(band.shown);
        // The axis shows the whole band, which reaches past the points.
        QVERIFY(drawing.YAxis().low <= 103 - sd && drawing.YAxis().high >= 103 + sd);
        // The pointer over the band, away from the points, reads it.
        const auto* readOut = plot.findChild<QLabel*>("plotReadOut");
        drawing.Redraw();
        QWidget* canvas = Canvas(drawing);
        QTest::mouseMove(canvas, drawing.PixelOf(3.0, 103 - sd / 2));
        QCOMPARE(
            readOut->text(),
            QString("Chip 1 series: mean 103.000 \u00b1 SD %1 of 3 frames").arg(sd, 0, 'f', 3));
        // Over a point, the point's.
        QTest::mouseMove(canvas, drawing.PixelOf(2.0, 102.0));
        QCOMPARE(readOut->text(), QString("Chip 1 at 2.00 s: mean 102.000"));
        // The chip's legend entry stands for the band too; the band has none of its own.
        QCOMPARE(drawing.Entries(), (QStringList{"Chip 1", "Chip 2"}));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, drawing.EntryRect(0).center());
        QVERIFY(!drawing.Bands().front().shown);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, drawing.EntryRect(0).center());
        QVERIFY(drawing.Bands().front().shown);

        // A later series has a band of its own; Clear takes them all away.
        statistics.Clear();
        plot.BeginSeries();
        frame(1, 30.0, 90.0);
        frame(1, 31.0, 92.0);
        feed.OnSeriesFinished({1, 12, 2, averages, {}, statistics});
        QCOMPARE(drawing.Bands().size(), size_t(2));
        band = drawing.Bands().back();
        QCOMPARE(band.from, 20.0);
        QCOMPARE(band.high, 91 + std::sqrt(2.0));
        plot.Clear();
        QVERIFY(drawing.Bands().empty());
    }

    // The wheel zooms in, new points leave the zoomed view alone, "Reset zoom" shows them all.
    void theWheelZoomsAndResetShowsAll() {
        FrameFeed feed(nullptr);
        ScriptedPrompts prompts;
        KineticPlotPage plot(feed, prompts, nullptr);
        QVERIFY(Shown(plot, 600, 400));
        const Plot& drawing = plot.Drawing();
        QWidget* canvas = Canvas(plot.Drawing());
        for (int k = 0; k <= 10; ++k) {
            ChipValues v;
            SetSeconds(v, k);
            v.mean = double(100 + k);
            emit feed.frameFinished(v);
        }
        const double fullWidth = drawing.XAxis().high - drawing.XAxis().low;
        const QPointF centre = canvas->rect().center();
        QWheelEvent wheel(centre, canvas->mapToGlobal(centre), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
        const Plot::Axis zoomed = drawing.XAxis();
        QVERIFY(zoomed.high - zoomed.low < fullWidth * 0.75);
        // The zoomed range is where the wheel left it; its ticks still fall on round numbers.
        const double mantissa =
            zoomed.step / std::pow(10.0, std::floor(std::log10(zoomed.step) + 1e-9));
        QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                     std::abs(mantissa - 5) < 1e-9,
                 qPrintable(QString("step %1").arg(zoomed.step)));
        const double ticks = (zoomed.high - zoomed.low) / zoomed.step;
        QVERIFY(ticks >= 2 && ticks <= 12);
        for (const QString& label : drawing.TickLabels(Qt::Horizontal)) {
            const double tick = label.toDouble();
            QVERIFY(std::abs(tick / zoomed.step - std::round(tick / zoomed.step)) < 1e-6);
        }
        ChipValues later;
        SetSeconds(later, 30.0);
        later.mean = double(120);
        emit feed.frameFinished(later);
        QVERIFY(drawing.XAxis().high < 30.0);
        // A dragged rectangle zooms into it.
        plot.findChild<QPushButton*>("resetZoom")->click();
        QVERIFY(drawing.XAxis().high >= 30.0);
        QCOMPARE(drawing.XAxis().low, 0.0);
        QVERIFY(!drawing.Zoomed());
        const QPoint from = canvas->rect().center() - QPoint(60, 40);
        const QPoint to = canvas->rect().center() + QPoint(60, 40);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        QVERIFY(drawing.Zoomed());
        QVERIFY(drawing.XAxis().high - drawing.XAxis().low < 30.0 * 0.5);
        plot.findChild<QPushButton*>("resetZoom")->click();
        QVERIFY(drawing.XAxis().high >= 30.0);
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
        const QSize onScreen = plot.Drawing().DrawingSize();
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
        const QByteArray pdfBytes = pdf.readAll();
        QVERIFY(pdfBytes.startsWith("%PDF-"));
        // One page the plot's size, a point to a pixel, not a sheet of paper.
        const auto box = QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")
                             .match(QString::fromLatin1(pdfBytes));
        QVERIFY(box.hasMatch());
        QCOMPARE(qRound(box.captured(1).toDouble()), onScreen.width());
        QCOMPARE(qRound(box.captured(2).toDouble()), onScreen.height());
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

    // A curve's extra line (a fit, say) is drawn in its colour and hides with it.
    void anOverlayGoesWithItsCurve() {
        Plot plot(nullptr);
        QVERIFY(Shown(plot, 500, 350));
        const QColor colour(0x33, 0x99, 0x11);
        const int curve = plot.AddCurve("fitted", colour);
        plot.Fit(0.0, 10.0, 0.0, 10.0);
        plot.SetOverlay(curve, {{0.0, 1.0}, {10.0, 9.0}});
        plot.Redraw();
        QVERIFY(HasColour(Canvas(plot)->grab().toImage(), colour));  // no point yet: the line
        plot.SetCurveShown(curve, false);
        plot.Redraw();
        QVERIFY(!HasColour(Canvas(plot)->grab().toImage(), colour));
    }

    // A dense curve reduced to its extremes per pixel column still shows a single point far
    // from the rest, up or down, wherever it falls among the values it is read in, and leaves
    // no column out. Run at a scale of 2 too.
    void aLoneOutlierOfADenseCurveIsDrawn() {
        Plot plot(nullptr);
        QVERIFY(Shown(plot, 500, 350));
        const QColor colour(0x33, 0x99, 0x11);
        const int curve = plot.AddCurve("dense", colour);
        // Some seven points a pixel column on a slow wave, their extremes anywhere in it.
        constexpr int kPoints = 3200;
        // Outliers inside and at the edges of stored blocks, up and down; the first and last
        // pixel columns lie under the axes.
        const std::map<int, double> outliers{{100, 180.0}, {1023, 20.0}, {1024, 175.0},
                                             {2047, 30.0}, {2500, 15.0}, {3150, 10.0}};
        for (int k = 0; k < kPoints; ++k) {
            const auto outlier = outliers.find(k);
            plot.Append(curve, k,
                        outlier != outliers.end()
                            ? outlier->second
                            : 100.0 + 40.0 * std::sin(k / 360.0) + (k * 7919 % 13) * 0.37);
        }
        plot.Fit(0.0, kPoints - 1, 0.0, 200.0);
        plot.Redraw();
        QVERIFY(plot.Curves().at(0).drawn <= size_t(2 * plot.width()));
        const QImage picture = Canvas(plot)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grab is in device pixels, the plot's places in the widget's.
        const double ratio = picture.devicePixelRatio();
        const int near = int(std::ceil(ratio));
        for (const auto& [k, value] : outliers) {
            const QPoint at = (QPointF(plot.PixelOf(k, value)) * ratio).toPoint();
            bool found = false;
            for (int dx = -near; dx <= near; ++dx)
                for (int dy = -near; dy <= near; ++dy)
                    found = found || (picture.rect().contains(at + QPoint(dx, dy)) &&
                                      (picture.pixel(at + QPoint(dx, dy)) & 0xFFFFFF) ==
                                          (colour.rgb() & 0xFFFFFF));
            QVERIFY2(found, qPrintable(QString("point %1 at %2").arg(k).arg(value)));
        }
        // And no column is left out between them, on a screen of any scale.
        const auto columnHasColour = [&](int x) {
            for (int y = 0; y < picture.height(); ++y)
                if ((picture.pixel(x, y) & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF))
                    return true;
            return false;
        };
        const int first = int(plot.PixelOf(100, 100).x() * ratio);
        const int last = int(plot.PixelOf(3150, 100).x() * ratio);
        for (int x = first; x <= last; ++x)
            QVERIFY2(columnHasColour(x), qPrintable(QString("column %1").arg(x)));
    }

    // A legend beside the plot lists the entries its height holds, each whole, and counts the
    // rest on its last line; a taller plot lists more, and every entry once there is room.
    void aLegendWithoutRoomForEveryEntryCountsTheRest() {
        Plot plot(nullptr);
        plot.SetLegendBeside(true);
        QVERIFY(Shown(plot, 700, 320));
        constexpr int kCurves = 40;
        for (int r = 0; r < kCurves; ++r) {
            const int curve = plot.AddCurve(QString("Region %1").arg(r + 1), Qt::darkGreen);
            plot.Append(curve, 0.0, r);
            plot.Append(curve, 1.0, r + 0.5);
        }
        const auto listed = [&](int height) {
            plot.resize(700, height);
            plot.Redraw();
            QTest::qWait(50);  // the legend is made again at the next turn
            return plot.Entries();
        };
        const QStringList small = listed(320);
        QVERIFY2(small.size() > 2 && small.size() < kCurves, qPrintable(small.join(", ")));
        QCOMPARE(small.front(), QString("Region 1"));
        QCOMPARE(small.back(), QString("and %1 more").arg(kCurves - (small.size() - 1)));
        for (int k = 0; k + 1 < small.size(); ++k) {
            const QRect entry = plot.EntryRect(k);
            QVERIFY2(!entry.isEmpty() && Canvas(plot)->rect().contains(entry),
                     qPrintable(QString("entry %1").arg(k)));
        }
        const QStringList taller = listed(640);
        QVERIFY2(taller.size() > small.size(), qPrintable(taller.join(", ")));
        QVERIFY(taller.back().startsWith("and "));
        const QStringList all = listed(1100);
        QCOMPARE(all.size(), kCurves);
        QCOMPARE(all.back(), QString("Region %1").arg(kCurves));
    }

    // A long series is drawn on screen as its extremes per pixel column; the SVG and the CSV
    // keep every point.
    void aLongSeriesIsDrawnReducedAndSavedWhole() {
        FrameFeed feed(nullptr);
        ScriptedPrompts prompts;
        KineticPlotPage plot(feed, prompts, nullptr);
        QVERIFY(Shown(plot, 600, 400));
        constexpr int kFrames = 5000;
        plot.BeginSeries();
        for (int k = 0; k < kFrames; ++k) {
            ChipValues v;
            v.chip = 1;
            SetSeconds(v, k);
            v.mean = 100.0 + (k % 7);
            emit feed.frameFinished(v);
        }
        plot.Drawing().Redraw();
        const Plot::CurveInfo curve = plot.Drawing().Curves().at(0);
        QCOMPARE(curve.points, size_t(kFrames));
        QVERIFY2(curve.drawn <= size_t(2 * plot.width()), qPrintable(QString::number(curve.drawn)));
        QTemporaryDir dir;
        prompts.savePath = dir.filePath("long.svg");
        plot.findChild<QPushButton*>("savePlot")->click();
        QFile svg(prompts.savePath);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        qsizetype longest = 0;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"polyline")
                longest = std::max(longest, xml.attributes()
                                                .value("points")
                                                .toString()
                                                .split(' ', Qt::SkipEmptyParts)
                                                .size());
        QCOMPARE(longest, qsizetype(kFrames));
        prompts.savePath = dir.filePath("long.csv");
        plot.findChild<QPushButton*>("savePlot")->click();
        QFile csv(prompts.savePath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count('\n'), qsizetype(1 + kFrames));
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

    // Regions > Grid lays rows and columns of regions on chips, refused with the session's
    // reason while it leaves the frame or takes names in use; the fit table follows a series
    // with the session's fits of the figure shown, and a right-click copies it.
    void aGridIsLaidAndTheFitTableFollowsASeries() {
        GuiFixture fx;
        QVERIFY(fx.Settle());
        fx.Find<QCheckBox>("channel2")->click();
        QVERIFY(fx.Settle());
        RegionsPanel& panel = fx.window->Regions();
        QAction* gridAction = nullptr;
        for (QAction* menu : fx.window->menuBar()->actions())
            if (menu->text() == "&Regions")
                gridAction = menu->menu()->actions().value(0);
        QVERIFY(gridAction && gridAction->text() == "&Grid...");

        QString refused;
        bool okWhileRefused = true;
        fx.prompts.onDialog = [&](QDialog& d) {
            QVERIFY(qobject_cast<GridDialog*>(&d));
            auto spin = [&d](const char* name) { return d.findChild<QSpinBox*>(name); };
            QPushButton* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            spin("gridCols")->setValue(3);
            spin("gridPitchCols")->setValue(4);
            spin("gridSizeRows")->setValue(4);
            spin("gridSizeCols")->setValue(4);
            spin("gridOriginRow")->setValue(0);
            spin("gridOriginCol")->setValue(1);  // the third column ends at column 12
            refused = d.findChild<QLabel*>("gridProblem")->text();
            okWhileRefused = ok->isEnabled();
            spin("gridOriginCol")->setValue(0);
            d.findChild<QCheckBox*>("gridChip2")->setChecked(true);
            d.findChild<QComboBox*>("gridShape")->setCurrentIndex(1);
            QVERIFY(d.findChild<QLabel*>("gridProblem")->text().isEmpty());
            Press(d, QDialogButtonBox::Ok);
        };
        gridAction->trigger();
        QCOMPARE(refused, QString("This grid cannot be laid: the grid leaves the 12 x 12 frame: "
                                  "its last region reaches row 7, column 12."));
        QVERIFY(!okWhileRefused);
        const QStringList names{"1:A1", "1:A2", "1:A3", "1:B1", "1:B2", "1:B3",
                                "2:A1", "2:A2", "2:A3", "2:B1", "2:B2", "2:B3"};
        QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), names, kWaitMs);
        const auto laid = fx.Read([](Session& s) { return s.Regions(); });
        QVERIFY(laid && laid->regions.size() == 12);
        QVERIFY(!laid->regions[0].rect);  // circles: the pixels within, 16 less the corners
        QCOMPARE(laid->regions[0].pixels.size(), size_t(12));

        // The same grid again would take names in use: refused before it reaches the session.
        fx.prompts.onDialog = [&](QDialog& d) {
            d.findChild<QCheckBox*>("gridChip2")->setChecked(true);
            refused = d.findChild<QLabel*>("gridProblem")->text();
            okWhileRefused =
                d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
            d.reject();
        };
        panel.AskForGrid();
        QVERIFY(refused.startsWith("This grid cannot be laid: "));
        QVERIFY(!okWhileRefused);

        // A series of 9 frames; once it is over the table holds the session's own fits.
        constexpr int kFrames = 9;
        QVERIFY(fx.Read([](Session& s) {
            s.OnKineticPropertiesOk(1, kFrames);
            return true;
        }));
        fx.Find<QPushButton>("startKinetic")->click();
        auto* table = fx.Find<QTableWidget>("fitTable");
        QVERIFY(table);
        const auto sessionFits = [&fx] {
            return fx.Read([](Session& s) { return s.FitRegions(); });
        };
        const auto shownAsSession = [&] {
            const RegionFitsReading& shown = panel.Fits().Shown();
            if (shown.fits.empty())
                return false;
            const auto fits = sessionFits();
            if (fits.size() != shown.fits.size())
                return false;
            for (size_t i = 0; i < fits.size(); ++i)
                for (size_t m = 0; m < fits[i].results.size(); ++m)
                    if (fits[i].results[m].points != shown.fits[i].results[m].points ||
                        fits[i].results[m].slope != shown.fits[i].results[m].slope)
                        return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(fx.Read([](Session& s) {
            return !s.SeriesRunning();
        }) && fx.Read([](Session& s) {
            return s.RegionMeasures()->Series(0).size();
        }) == size_t(kFrames) && shownAsSession(),
                                 kWaitMs);
        // Three models per region, in the set's order.
        QCOMPARE(table->rowCount(), 36);
        const auto fits = sessionFits();
        const FitResult& linear = fits[0].results[0];
        QVERIFY(linear.Made());
        QCOMPARE(table->item(0, 0)->text(), QString("1:A1"));
        QCOMPARE(table->item(0, 1)->text(), QString("Linear"));
        QCOMPARE(table->item(0, 2)->text(), QString("slope %1 /s, intercept %2")
                                                .arg(QString::number(*linear.slope, 'g', 6),
                                                     QString::number(*linear.intercept, 'g', 6)));
        QCOMPARE(table->item(0, 3)->text(), QString("slope %1 /s, intercept %2")
                                                .arg(QString::number(*linear.slopeSe, 'g', 6),
                                                     QString::number(*linear.interceptSe, 'g', 6)));
        QCOMPARE(table->item(0, 4)->text(), QString::number(*linear.rSquared, 'g', 6));
        QCOMPARE(table->item(0, 5)->text(), QString::number(kFrames));
        QVERIFY(table->item(0, 6)->text().isEmpty());
        // A fit not made gives its reason and no figure.
        for (int r = 0; r < table->rowCount(); ++r)
            if (!table->item(r, 6)->text().isEmpty())
                QVERIFY(table->item(r, 2)->text().isEmpty() && table->item(r, 4)->text().isEmpty());

        // Over each curve its fit's line, from its first point to its last: the linear one
        // where the exponential was not made.
        const auto lineOf = [&panel](const QString& name) {
            return panel.Drawing().OverlayPoints(*panel.Curve(name));
        };
        // The fit at the time of region 0's first or last frame since the series began; the
        // line is drawn at the frame's time, the fit made at its whole milliseconds.
        const auto fitAt = [&fx](const FitResult& fit, bool last) {
            return fx.Read([fit, last](Session& s) {
                const auto& series = s.RegionMeasures()->Series(0);
                const auto time = last ? series.back().time : series.front().time;
                return *FittedValue(
                    fit,
                    std::chrono::duration<double>(time - *s.RegionMeasures()->Origin()).count());
            });
        };
        const auto near = [](double drawn, double expected, const FitResult& fit) {
            return std::abs(drawn - expected) <= std::abs(*fit.slope) * 1e-3 + 1e-9;
        };
        QVERIFY(!fits[0].results[1].Made());
        const std::vector<QPointF> line = lineOf("1:A1");
        const std::vector<QPointF> points = panel.Drawing().CurvePoints(*panel.Curve("1:A1"));
        QCOMPARE(line.size(), size_t(2));
        QVERIFY(std::abs(line.front().x() - points.front().x()) < 1e-3);
        QVERIFY(std::abs(line.back().x() - points.back().x()) < 1e-3);
        QVERIFY(near(line.front().y(), fitAt(linear, false), linear));
        QVERIFY(near(line.back().y(), fitAt(linear, true), linear));

        // A right-click copies the table with its header, tab-separated.
        QApplication::clipboard()->clear();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                table->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(table->viewport(), &click);
        const QString copied = QApplication::clipboard()->text();
        QCOMPARE(copied, panel.Fits().Text());
        QVERIFY(
            copied.startsWith("Region\tModel\tParameters\tStandard errors\tR²\tn\tReason\n"
                              "1:A1\tLinear\tslope "));
        QCOMPARE(copied.count('\n'), 37);

        // The models ticked and the figure shown are what the session fits; the last model
        // cannot be unticked.
        fx.Find<QCheckBox>("fitExponential")->click();
        fx.Find<QCheckBox>("fitThreshold")->click();
        fx.Find<QCheckBox>("fitLinear")->click();
        QVERIFY(fx.Find<QCheckBox>("fitLinear")->isChecked());
        panel.ShowFigure(RegionsPanel::Figure::Dff0);
        QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() == 12 && shownAsSession(), kWaitMs);
        const FitResult dff0 = sessionFits()[0].results[0];
        QCOMPARE(dff0.model, FitModel::Linear);
        QVERIFY(dff0.Made() && dff0.slope != linear.slope);
        // dF/F0 waits for F0: its first frames are not points.
        QVERIFY(dff0.points < kFrames);
        QCOMPARE(table->item(0, 5)->text(), QString::number(dff0.points));
        // The line follows the figure: dF/F0's fit over dF/F0's points.
        QTRY_VERIFY_WITH_TIMEOUT(
            lineOf("1:A1").size() == 2 && near(lineOf("1:A1").back().y(), fitAt(dff0, true), dff0),
            kWaitMs);
        QVERIFY(!near(lineOf("1:A1").back().y(), fitAt(linear, true), linear));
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
        const auto spot = [&panel] {
            const auto curve = panel.Curve("spot");
            return curve ? panel.Drawing().CurvePoints(*curve) : std::vector<QPointF>{};
        };
        QTRY_VERIFY_WITH_TIMEOUT(spot().size() == 2, kWaitMs);
        const ChipFrameValue& last = view.Chips()[1]->frame;
        double sum = 0;
        for (int r = 3; r <= 5; ++r)
            for (int c = 2; c <= 4; ++c)
                sum += last.values[r][c];
        // Held in single precision for drawing.
        QCOMPARE(float(spot()[1].y()), float(sum / 9));
        // Its outline's colour.
        QCOMPARE(panel.Drawing().Curves().at(size_t(*panel.Curve("spot"))).colour,
                 RegionColours::Slot(0));
        // The value axis has its unit and its ends on round numbers, like the kinetic plot's.
        const Plot::Axis value = panel.Drawing().YAxis();
        QCOMPARE(value.title, QString("Mean (corrected value)"));
        ExpectRoundTicks(value, sum / 9, sum / 9);
        panel.ShowFigure(RegionsPanel::Figure::Dff0);
        QCOMPARE(spot().size(), size_t(0));  // F0 needs five frames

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
        QVERIFY(panel.Drawing().Curves().empty());
        fx.prompts.openPath = fx.prompts.savePath;
        fileAction("&Load regions...")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), QStringList{"spot"}, kWaitMs);
    }

    void aRunOpenedFromItsFilesShowsItsFramesAndMeasuresItsRegionsAsLive() {
        GuiFixture fx;
        QVERIFY(fx.Settle());
        fx.Find<QCheckBox>("channel2")->click();
        QVERIFY(fx.Settle());
        RegionsPanel& panel = fx.window->Regions();
        // A live run of three captures written as CSV and TIFF, a region measured as it went.
        Region spot{"spot", 2, RegionRect{3, 2, 3, 3}, RectPixels(RegionRect{3, 2, 3, 3})};
        const QString csv = fx.dir.filePath("run.csv"), tif = fx.dir.filePath("run.tif");
        fx.worker->PostRegions([spot](Session& s) {
            RegionSet set;
            set.regions = {spot};
            s.SetRegions(set);
        });
        fx.worker->Post([&](Session& s) {
            s.OpenOutputs({{"csv", csv.toStdString()}, {"tiff", tif.toStdString()}}, false);
            for (int n = 0; n < 3; ++n)
                s.Capture();
            s.CloseOutputs();
        });
        auto points = [&panel](const QString& name) {
            const auto curve = panel.Curve(name);
            return curve ? panel.Drawing().CurvePoints(*curve) : std::vector<QPointF>{};
        };
        QTRY_COMPARE_WITH_TIMEOUT(points("spot").size(), size_t(3), kWaitMs);
        std::vector<double> live;
        for (const QPointF& point : points("spot"))
            live.push_back(point.y());
        fx.worker->PostRegions([](Session& s) { s.SetRegions(RegionSet{}); });
        QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), QStringList{}, kWaitMs);

        // Frame 2 of chip 2 as the CSV has it.
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList frame2;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("2,") && line.split(',')[3] == "2")
                frame2 = QString::fromLatin1(line).split(',');
        QCOMPARE(frame2.size(), 13 + 144);
        auto csvValue = [&frame2](int row, int col) { return frame2[13 + row * 12 + col].toInt(); };

        ImageView& view = fx.window->ImagePage().Picture();
        RunBar& bar = fx.window->Run();
        // A run read back adds nothing to the instrument's output text.
        const QByteArray text = fx.window->ImagePage().Output().Text();
        for (const QString& path : {csv, tif}) {
            fx.prompts.openPath = path;
            for (QAction* menu : fx.window->menuBar()->actions())
                if (menu->text() == "&File")
                    menu->menu()->actions().first()->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(fx.window->windowTitle().startsWith(path), kWaitMs);
            QVERIFY(bar.isVisible());
            QCOMPARE(fx.Find<QLabel>("runStatus")->text(), "Run open: " + path);
            bar.ShowCapture(2);
            QCOMPARE(fx.Find<QLabel>("runPosition")->text(), QString("Frame 2 of 3"));
            QVERIFY(view.Chips()[1].has_value());
            const ChipFrameValue& chip = view.Chips()[1]->frame;
            for (int r = 0; r < 12; ++r)
                for (int c = 0; c < 12; ++c)
                    QCOMPARE(chip.values[r][c], csvValue(r, c));
            QCOMPARE(view.ReadOut(CellCentre(view, 1, 4, 7, 12)),
                     QString("Chip 2, row 4, column 7: corrected %1").arg(csvValue(4, 7)));
            // The picture's cell is the value's grey at the contrast in use.
            const QPoint at = CellCentre(view, 1, 4, 7, 12) /
                              std::max(1, std::min(view.width() / view.Image().width(),
                                                   view.height() / view.Image().height()));
            QCOMPARE(qGray(view.Image().pixel(at)),
                     std::clamp(csvValue(4, 7) / ContrastDivisor(0), 0, 255));

            // The kinetic plot holds the opened run alone: its three captures of each chip.
            QVERIFY(!fx.window->Plot().Points(1).empty());
            QCOMPARE(fx.window->Plot().Points(2).size(), 3);

            // A region drawn on the opened run has the curve the live run had.
            QTest::mousePress(&view, Qt::LeftButton, {}, CellCentre(view, 1, 3, 2, 12));
            QTest::mouseMove(&view, CellCentre(view, 1, 5, 4, 12));
            QTest::mouseRelease(&view, Qt::LeftButton, {}, CellCentre(view, 1, 5, 4, 12));
            QTRY_COMPARE_WITH_TIMEOUT(points("Region 1").size(), size_t(3), kWaitMs);
            for (size_t n = 0; n < 3; ++n)
                QCOMPARE(points("Region 1")[n].y(), live[n]);
            // Measured again, the run is plotted once still.
            QCOMPARE(fx.window->Plot().Points(2).size(), 3);
            fx.worker->PostRegions([](Session& s) { s.SetRegions(RegionSet{}); });
            QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), QStringList{}, kWaitMs);
        }
        QCOMPARE(fx.window->ImagePage().Output().Text(), text);
        // Play steps through the captures to the last and stops there.
        fx.Find<QPushButton>("runPlay")->click();
        QVERIFY(bar.Playing());
        QTRY_COMPARE_WITH_TIMEOUT(bar.Capture(), 3, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.Playing(), kWaitMs);
        QCOMPARE(fx.Find<QPushButton>("runPlay")->text(), QString("Play"));
        // "Data files" writes the open run's files again, its regions CSV among them, saying
        // which file they were analysed from.
        fx.worker->PostRegions([spot](Session& s) {
            RegionSet set;
            set.regions = {spot};
            s.SetRegions(set);
        });
        fx.Find<QCheckBox>("dataFiles")->click();
        QVERIFY(fx.Settle());
        const QStringList written =
            QDir(fx.dir.filePath("DataFiles")).entryList({"*_regions.csv"}, QDir::Files);
        QCOMPARE(written.size(), 3);  // a file of each capture outside a series, as live
        QFile regions(fx.dir.filePath("DataFiles/" + written.first()));
        QVERIFY(regions.open(QIODevice::ReadOnly));
        QVERIFY(regions.readAll().contains("\n# analysed from " + tif.toUtf8() + " (SHA-256 "));
        fx.Find<QCheckBox>("dataFiles")->click();
        // A file that is no run is refused and the run open stays.
        fx.prompts.openPath = fx.dir.filePath("Config.json");
        fx.window->Run().Open();
        QVERIFY(fx.Settle());
        QTRY_VERIFY_WITH_TIMEOUT(!fx.prompts.informed.empty(), kWaitMs);
        QVERIFY(fx.window->windowTitle().startsWith(tif));

        // "Capture" brings the instrument back.
        fx.Find<QPushButton>("capture")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isVisible(), kWaitMs);
        QCOMPARE(fx.window->windowTitle(), QString("Sorvain by Merovan Systems"));
    }

    // Four chips' saturation counts wrapping to a second line move nothing above them.
    void theSaturationLineWrapsWithoutMovingTheContrastBar() {
        GuiFixture fx;
        QVERIFY(fx.Settle());
        fx.window->resize(1240, 720);
        auto* counts = fx.Find<QLabel>("flaggedPixels");
        auto* bar = fx.Find<QWidget>("contrastBar");
        counts->setText("Saturated / flagged pixels, chip 1: 208 / 0");
        QTest::qWait(50);
        const int alone = bar->mapTo(fx.window.get(), QPoint()).y();
        counts->setText(
            "Saturated / flagged pixels, chip 1: 295 / 0, chip 2: 317 / 0, chip 3: "
            "317 / 0, chip 4: 321 / 0, and more to wrap it for certain at any width");
        QTest::qWait(50);
        QVERIFY(counts->heightForWidth(counts->width()) > counts->fontMetrics().height() * 3 / 2);
        QCOMPARE(bar->mapTo(fx.window.get(), QPoint()).y(), alone);
    }

    // The Regions page needs no scroll bar in the window's default size.
    void theRegionsPageFitsTheDefaultWindow() {
        GuiFixture fx;
        QVERIFY(fx.Settle());
        fx.window->resize(1240, 720);
        fx.window->Tabs().setCurrentIndex(3);
        auto* area = qobject_cast<QScrollArea*>(fx.window->Tabs().currentWidget());
        QVERIFY(area);
        QTest::qWait(50);
        QVERIFY2(!area->verticalScrollBar()->isVisible(),
                 qPrintable(QString("page %1 high in %2")
                                .arg(area->widget()->minimumSizeHint().height())
                                .arg(area->viewport()->height())));
        QVERIFY(!area->horizontalScrollBar()->isVisible());
    }

    // A region keeps its colour for its life; each series' curves start at 0 s; a dF/F0 whose
    // F0 is within the noise says so; the regions in use come back at the next start.
    void regionsKeepTheirColoursTimesFromTheSeriesAndComeBack() {
        QTemporaryDir state;
        const QString kept = state.filePath("regions.json");
        const auto regionAt = [](const char* name, int row) {
            Region r;
            r.name = name;
            r.chip = 1;
            r.rect = RegionRect{row, 0, 2, 2};
            r.pixels = RectPixels(*r.rect);
            return r;
        };
        {
            GuiFixture fx;
            QVERIFY(fx.Settle());
            RegionsPanel& panel = fx.window->Regions();
            panel.KeepIn(kept);
            RegionSet set;
            set.f0Frames = 2;
            set.regions = {regionAt("a", 0), regionAt("b", 3), regionAt("c", 6)};
            fx.worker->PostRegions([set](Session& s) { s.SetRegions(set); });
            QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), (QStringList{"a", "b", "c"}), kWaitMs);
            const auto colourOf = [&panel](const char* name) {
                return panel.Drawing().Curves().at(size_t(*panel.Curve(name))).colour;
            };
            QCOMPARE(colourOf("c"), RegionColours::Slot(2));
            // Deleting "b" leaves "c" its colour; a new region takes the one "b" gave back.
            ImageView& view = fx.window->ImagePage().Picture();
            emit view.regionRemoveAsked("b");
            QTRY_COMPARE_WITH_TIMEOUT(panel.Names(), (QStringList{"a", "c"}), kWaitMs);
            QCOMPARE(colourOf("a"), RegionColours::Slot(0));
            QCOMPARE(colourOf("c"), RegionColours::Slot(2));
            QCOMPARE(fx.Find<QTableWidget>("regionTable")->item(1, 0)->foreground().color(),
                     RegionColours::Slot(2));
            emit view.regionDrawn(1, 12, QRect(5, 9, 2, 2));
            QTRY_COMPARE_WITH_TIMEOUT(panel.Names().size(), 3, kWaitMs);
            QCOMPARE(colourOf("Region 1"), RegionColours::Slot(1));

            // Two series: the second's curves start at 0 s again.
            QVERIFY(fx.Read([](Session& s) {
                s.OnKineticPropertiesOk(1, 3);
                return true;
            }));
            const auto series = [&fx] {
                const auto averages = [&fx] {
                    return CountOf(fx.window->ImagePage().Output().Text(), "Kinetic Average");
                };
                const int before = averages();
                fx.Find<QPushButton>("startKinetic")->click();
                QTRY_VERIFY_WITH_TIMEOUT(averages() > before, kWaitMs);
                QVERIFY(fx.Settle());
            };
            series();
            series();
            QTRY_COMPARE(panel.Drawing().CurvePoints(*panel.Curve("a")).size(), size_t(3));
            QCOMPARE(panel.Drawing().CurvePoints(*panel.Curve("a")).front().x(), 0.0);
            QCOMPARE(panel.Drawing().XAxis().low, 0.0);
            QVERIFY(panel.Drawing().XAxis().high < 10.0);

            // With a background of the last frame F is near 0: its F0 is noise, and says so.
            QVERIFY(fx.Read(
                [](Session& s) { return s.SetBackground(Session::BackgroundFrom::LastFrame); }));
            fx.worker->PostRegions([](Session&) {});
            // It says that it took, and from which frame.
            QTRY_VERIFY(QRegularExpression("^Background of chips? [0-9, ]+ from the last frame, "
                                           "taken 20[0-9-]+T")
                            .match(fx.window->statusBar()->currentMessage())
                            .hasMatch());
            series();
            panel.ShowFigure(RegionsPanel::Figure::Dff0);
            const QString latest = fx.Find<QTableWidget>("regionTable")->item(0, 3)->text();
            QVERIFY2(QRegularExpression(R"(^-?[0-9]+\.[0-9]{4} \(F0 within the noise: F0 below )")
                         .match(latest)
                         .hasMatch(),
                     qPrintable(latest));
            // The read-out under the plot says so too, for the point under the pointer.
            fx.window->Tabs().setCurrentIndex(3);
            Plot& drawing = panel.Drawing();
            drawing.Redraw();
            const QPointF last = drawing.CurvePoints(*panel.Curve("a")).back();
            QTest::mouseMove(Canvas(drawing), drawing.PixelOf(last.x(), last.y()));
            const QString readOut = fx.Find<QLabel>("regionReadOut")->text();
            QVERIFY2(readOut.startsWith("a at ") && readOut.contains(": dF/F0 ") &&
                         readOut.contains("(F0 within the noise: F0 below "),
                     qPrintable(readOut));
            QVERIFY(QFile::exists(kept));
        }
        // The next start has them back.
        GuiFixture fx;
        QVERIFY(fx.Settle());
        fx.window->Regions().KeepIn(kept);
        QTRY_COMPARE_WITH_TIMEOUT(fx.window->Regions().Names(), (QStringList{"a", "c", "Region 1"}),
                                  kWaitMs);
    }
};

QTEST_MAIN(PictureAndPlotTest)
#include "PictureAndPlotTest.moc"
