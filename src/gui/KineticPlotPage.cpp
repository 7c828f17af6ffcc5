#include "gui/KineticPlotPage.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QAreaSeries>
#include <QChartView>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include "gui/ChipValues.h"
#include "gui/FrameFeed.h"
#include "gui/PlotWidthDialog.h"
#include "gui/Prompts.h"
#include "gui/RoundTicks.h"

namespace sorvain {

namespace {

// One colour per chip, the same in every run, told apart in print and by colour-blind readers.
const std::array<QColor, 4> kChipColours{QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00),
                                         QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7)};

// The wheel zooms around the view's centre; a dragged rectangle zooms into it.
class PlotView : public QChartView {
  public:
    using QChartView::QChartView;

  protected:
    void wheelEvent(QWheelEvent* event) override {
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            chart()->zoom(std::pow(1.25, steps));
        event->accept();
    }
};

}  // namespace

KineticPlotPage::KineticPlotPage(FrameFeed& feed, Prompts& prompts, QWidget* parent)
    : QWidget(parent),
      m_prompts(prompts),
      m_chart(new QChart),
      m_view(new PlotView(m_chart, this)),
      m_time(new QValueAxis(m_chart)),
      m_average(new QValueAxis(m_chart)),
      m_readOut(new QLabel(this)) {
    m_view->setObjectName("plotView");
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setRubberBand(QChartView::RectangleRubberBand);
    m_view->setMinimumSize(320, 240);
    m_readOut->setObjectName("plotReadOut");
    m_time->setTitleText("Time since the first frame (s)");
    m_time->setLabelFormat("%g");
    m_average->setTitleText("Frame mean (corrected value)");
    m_average->setLabelFormat("%g");
    m_chart->addAxis(m_time, Qt::AlignBottom);
    m_chart->addAxis(m_average, Qt::AlignLeft);
    // A zoomed view keeps the range the user chose; its ticks still fall on round numbers.
    for (QValueAxis* axis : {m_time, m_average})
        connect(axis, &QValueAxis::rangeChanged, this, [this, axis](double low, double high) {
            if (!m_chart->isZoomed())
                return;
            axis->setTickType(QValueAxis::TicksDynamic);
            axis->setTickAnchor(0.0);
            axis->setTickInterval(RoundStep(high - low));
        });
    m_chart->setTitle("Frame mean per chip");
    for (int n = 0; n < 4; ++n) {
        auto* entry = new QLineSeries(m_chart);
        entry->setName(QString("Chip %1").arg(n + 1));
        entry->setPen(QPen(kChipColours[n], 2));
        m_chart->addSeries(entry);
        entry->attachAxis(m_time);
        entry->attachAxis(m_average);
        m_legend[n] = entry;
        QLegendMarker* marker = m_chart->legend()->markers(entry).front();
        marker->setVisible(false);  // until the chip delivers a frame
        connect(marker, &QLegendMarker::clicked, this, [this, n] { ShowChip(n + 1, m_hidden[n]); });
    }
    Fit();

    auto* save = new QPushButton("Save plot", this);
    save->setObjectName("savePlot");
    save->setToolTip("Write the plot as a PNG or SVG picture or a PDF, or its points as CSV");
    auto* copy = new QPushButton("Copy data", this);
    copy->setObjectName("copyPlotData");
    copy->setToolTip("Put the points on the clipboard, tab-separated");
    auto* reset = new QPushButton("Reset zoom", this);
    reset->setObjectName("resetZoom");
    reset->setToolTip("Show all points again after zooming with the wheel or a dragged rectangle");
    connect(save, &QPushButton::clicked, this, &KineticPlotPage::OnSave);
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(DataText()); });
    connect(reset, &QPushButton::clicked, this, [this] {
        m_chart->zoomReset();
        Fit();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(copy);
    buttons->addWidget(reset);
    buttons->addWidget(m_readOut, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    connect(&feed, &FrameFeed::frameFinished, this, &KineticPlotPage::OnChip);
    connect(&feed, &FrameFeed::seriesSpread, this, &KineticPlotPage::OnSpread);
}

void KineticPlotPage::BeginSeries() {
    m_run = {};
    m_inSeries = true;
}

void KineticPlotPage::BeginCapture() {
    if (!m_inSeries)
        m_run = {};
}

void KineticPlotPage::EndSeries() {
    m_inSeries = false;
}

QLineSeries* KineticPlotPage::NewCurve(int chip) {
    auto* line = new QLineSeries(m_chart);
    line->setName(QString("Chip %1").arg(chip));
    line->setPen(QPen(kChipColours[chip - 1], 2));
    line->setPointsVisible(true);
    m_chart->addSeries(line);
    line->attachAxis(m_time);
    line->attachAxis(m_average);
    Hide(line, m_hidden[chip - 1]);
    connect(line, &QLineSeries::hovered, this, [this, chip](const QPointF& point, bool on) {
        m_readOut->setText(on ? QString("Chip %1 at %2 s: mean %3")
                                    .arg(chip)
                                    .arg(point.x(), 0, 'f', 2)
                                    .arg(point.y(), 0, 'f', 3)
                              : QString());
    });
    m_curves.push_back({chip, line});
    m_chart->legend()->markers(m_legend[chip - 1]).front()->setVisible(true);
    return line;
}

void KineticPlotPage::Hide(QAbstractSeries* series, bool hidden) {
    series->setVisible(!hidden);
    // The legend shows a marker again with its series; the chip's one entry stands for all.
    m_chart->legend()->markers(series).front()->setVisible(false);
}

void KineticPlotPage::ShowChip(int chip, bool shown) {
    m_hidden[chip - 1] = !shown;
    for (const Curve& curve : m_curves)
        if (curve.chip == chip)
            Hide(curve.line, !shown);
    for (const Band& band : m_bands)
        if (band.chip == chip) {
            Hide(band.area, !shown);
            Hide(band.mean, !shown);
        }
    // A hidden chip's entry stays, greyed, so it can be clicked back.
    QLegendMarker* marker = m_chart->legend()->markers(m_legend[chip - 1]).front();
    QColor label = m_chart->legend()->labelColor();
    label.setAlphaF(shown ? 1.0 : 0.35);
    marker->setLabelBrush(label);
    QColor colour = kChipColours[chip - 1];
    colour.setAlphaF(shown ? 1.0 : 0.35);
    marker->setBrush(colour);
    marker->setPen(QPen(colour));
}

void KineticPlotPage::OnChip(const ChipValues& chip) {
    // A cut-short frame has no mean.
    if (!chip.mean || chip.chip < 1 || chip.chip > 4)
        return;
    const double seconds =
        std::chrono::duration<double>(chip.begun.monotonic.time_since_epoch()).count();
    if (!m_origin)
        m_origin = seconds;
    const double x = seconds - *m_origin;
    const double y = *chip.mean;
    QLineSeries*& curve = m_run[chip.chip - 1];
    if (!curve)
        curve = NewCurve(chip.chip);
    curve->append(x, y);
    Grow(x, y, y);
}

void KineticPlotPage::Grow(double x, double low, double high) {
    // The bounds grow with each point, so a long series is not scanned again per frame.
    m_right = std::max(m_right, x);
    m_low = m_anyPoint ? std::min(m_low, low) : low;
    m_high = m_anyPoint ? std::max(m_high, high) : high;
    m_anyPoint = true;
    Fit();
}

void KineticPlotPage::OnSpread(int chip, int frames, double mean, double sd) {
    if (chip < 1 || chip > 4 || !m_run[chip - 1] || m_run[chip - 1]->count() == 0)
        return;
    // Over the time the series' frames of the chip cover.
    const QList<QPointF> points = m_run[chip - 1]->points();
    const double from = points.front().x();
    const double to = points.back().x();
    auto* area = new QAreaSeries(m_chart);
    auto* upper = new QLineSeries(area);
    auto* lower = new QLineSeries(area);
    upper->append({{from, mean + sd}, {to, mean + sd}});
    lower->append({{from, mean - sd}, {to, mean - sd}});
    area->setUpperSeries(upper);
    area->setLowerSeries(lower);
    area->setName(QString("Chip %1 mean \u00b1 SD").arg(chip));
    QColor fill = kChipColours[chip - 1];
    fill.setAlphaF(0.18);
    area->setBrush(fill);
    QColor edge = kChipColours[chip - 1];
    edge.setAlphaF(0.45);
    area->setPen(QPen(edge, 1));
    auto* centre = new QLineSeries(m_chart);
    centre->setName(QString("Chip %1 series mean").arg(chip));
    centre->append({{from, mean}, {to, mean}});
    centre->setPen(QPen(kChipColours[chip - 1], 1.5, Qt::DashLine));
    for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{area, centre}) {
        m_chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_average);
        Hide(series, m_hidden[chip - 1]);
    }
    const QString text = QString("Chip %1 series: mean %2 \u00b1 SD %3 of %4 frames")
                             .arg(chip)
                             .arg(mean, 0, 'f', 3)
                             .arg(sd, 0, 'f', 3)
                             .arg(frames);
    connect(area, &QAreaSeries::hovered, this,
            [this, text](const QPointF&, bool on) { m_readOut->setText(on ? text : QString()); });
    m_bands.push_back({chip, area, centre});
    Grow(to, mean - sd, mean + sd);
}

void KineticPlotPage::Fit() {
    // A zoomed view stays where the user put it; "Reset zoom" fits again.
    if (m_chart->isZoomed())
        return;
    const double margin = std::max(1.0, (m_high - m_low) * 0.1);
    m_time->setTickType(QValueAxis::TicksFixed);
    m_average->setTickType(QValueAxis::TicksFixed);
    m_time->setRange(0.0, m_right * 1.05);
    m_average->setRange(m_anyPoint ? m_low - margin : 0.0, m_anyPoint ? m_high + margin : 1.0);
    // Ticks on round numbers: 1, 2 or 5 times a power of ten.
    m_time->applyNiceNumbers();
    m_average->applyNiceNumbers();
}

void KineticPlotPage::Clear() {
    for (const Curve& curve : m_curves) {
        m_chart->removeSeries(curve.line);
        delete curve.line;
    }
    m_curves.clear();
    for (const Band& band : m_bands)
        for (QAbstractSeries* series :
             std::initializer_list<QAbstractSeries*>{band.area, band.mean}) {
            m_chart->removeSeries(series);
            delete series;
        }
    m_bands.clear();
    m_run = {};
    for (QLineSeries* entry : m_legend)
        m_chart->legend()->markers(entry).front()->setVisible(false);
    m_origin.reset();
    m_right = 1.0;
    m_low = 0.0;
    m_high = 1.0;
    m_anyPoint = false;
    m_readOut->clear();
    m_chart->zoomReset();
    Fit();
}

QList<QPointF> KineticPlotPage::Points(int chip) const {
    QList<QPointF> points;
    for (const Curve& curve : m_curves)
        if (curve.chip == chip)
            points += curve.line->points();
    return points;
}

int KineticPlotPage::Curves(int chip) const {
    return static_cast<int>(std::count_if(m_curves.begin(), m_curves.end(),
                                          [chip](const Curve& c) { return c.chip == chip; }));
}

QString KineticPlotPage::DataText() const {
    QString text = "Seconds\tChip\tMean\n";
    for (int chip = 1; chip <= 4; ++chip)
        for (const QPointF& p : Points(chip))
            text += QString("%1\t%2\t%3\n").arg(p.x(), 0, 'f', 3).arg(chip).arg(p.y(), 0, 'f', 6);
    return text;
}

bool KineticPlotPage::SavePlot(const QString& path, int pngWidth) {
    const QString error = WriteFile(path, pngWidth);
    if (!error.isEmpty()) {
        m_readOut->setText(QString("Could not save %1: %2").arg(path, error));
        return false;
    }
    m_readOut->clear();
    emit saved(path);
    return true;
}

QString KineticPlotPage::WriteFile(const QString& path, int pngWidth) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QSize size = m_view->viewport()->size();
    if (suffix == "pdf") {
        // Vector lines and text, for print and for journals.
        QPdfWriter pdf(path);
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setTitle("Frame mean per chip");
        QPainter painter;
        if (!painter.begin(&pdf))
            return "the file could not be opened";
        m_view->render(&painter);
        return {};
    }
    if (suffix == "csv" || suffix == "svg") {
        // Written whole under a temporary name, so a failed save leaves an earlier file alone.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return file.errorString();
        if (suffix == "csv") {
            // The plotted points for a spreadsheet: the clipboard's table with commas.
            file.write(DataText().replace('\t', ',').toUtf8());
        } else {
            // Vector drawing that editors and web pages take as it stands.
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(size);
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setTitle("Frame mean per chip");
            QPainter painter;
            if (!painter.begin(&svg))
                return "the drawing could not be started";
            m_view->render(&painter);
            painter.end();
        }
        if (file.error() != QFileDevice::NoError || !file.commit())
            return file.errorString();
        return {};
    }
    // The view drawn again at the chosen width: lines and text stay sharp, not stretched pixels.
    const int width = pngWidth > 0 ? pngWidth : size.width();
    const int height = std::max(1, int(std::lround(double(width) * size.height() / size.width())));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_view->render(&painter, QRectF(image.rect()), m_view->viewport()->rect());
    }
    QImageWriter writer(path, "png");
    if (!writer.write(image))
        return writer.errorString();
    return {};
}

void KineticPlotPage::OnSave() {
    const QString path = m_prompts.SavePath(
        this,
        {"Save plot", {"Png (*.png)", "Svg (*.svg)", "Pdf (*.pdf)", "Csv (*.csv)"}, "png", true});
    if (path.isEmpty())
        return;
    int pngWidth = 0;
    if (QFileInfo(path).suffix().toLower() == "png") {
        PlotWidthDialog dialog(m_view->viewport()->size(), this);
        if (!m_prompts.Run(dialog))
            return;
        pngWidth = dialog.Picture().width();
    }
    SavePlot(path, pngWidth);
}

}  // namespace sorvain
