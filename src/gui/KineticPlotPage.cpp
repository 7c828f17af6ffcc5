#include "gui/KineticPlotPage.h"

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include "gui/ChipValues.h"
#include "gui/FrameFeed.h"
#include "gui/Prompts.h"

namespace sorvain {

KineticPlotPage::KineticPlotPage(FrameFeed& feed, Prompts& prompts, QWidget* parent)
    : QWidget(parent),
      m_prompts(prompts),
      m_chart(new QChart),
      m_view(new QChartView(m_chart, this)),
      m_time(new QValueAxis(m_chart)),
      m_average(new QValueAxis(m_chart)),
      m_readOut(new QLabel(this)) {
    m_view->setObjectName("plotView");
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(320, 240);
    m_readOut->setObjectName("plotReadOut");
    m_time->setTitleText("Elapsed (s)");
    m_time->setLabelFormat("%.1f");
    m_average->setTitleText("Frame average");
    m_average->setLabelFormat("%d");
    m_chart->addAxis(m_time, Qt::AlignBottom);
    m_chart->addAxis(m_average, Qt::AlignLeft);
    m_chart->setTitle("Frame average per chip");
    for (int n = 0; n < 4; ++n) {
        auto* series = new QLineSeries(m_chart);
        series->setName(QString("Chip %1").arg(n + 1));
        series->setPointsVisible(true);
        m_chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_average);
        connect(series, &QLineSeries::hovered, this, [this, n](const QPointF& point, bool on) {
            m_readOut->setText(on ? QString("Chip %1 at %2 s: mean %3")
                                        .arg(n + 1)
                                        .arg(point.x(), 0, 'f', 2)
                                        .arg(point.y(), 0, 'f', 3)
                                  : QString());
        });
        m_series[n] = series;
    }
    Fit();

    auto* save = new QPushButton("Save plot", this);
    save->setObjectName("savePlot");
    save->setToolTip("Write the plot as a PNG picture");
    auto* copy = new QPushButton("Copy data", this);
    copy->setObjectName("copyPlotData");
    copy->setToolTip("Put the points on the clipboard, tab-separated");
    connect(save, &QPushButton::clicked, this, &KineticPlotPage::OnSave);
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(DataText()); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(copy);
    buttons->addWidget(m_readOut, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    connect(&feed, &FrameFeed::frameFinished, this, &KineticPlotPage::OnChip);
}

void KineticPlotPage::OnChip(const ChipValues& chip) {
    // A cut-short frame has no meaningful average.
    if (!chip.mean || chip.chip < 1 || chip.chip > 4)
        return;
    const double seconds =
        std::chrono::duration<double>(chip.begun.monotonic.time_since_epoch()).count();
    if (!m_origin)
        m_origin = seconds;
    const double x = seconds - *m_origin;
    const double y = *chip.mean;
    m_series[chip.chip - 1]->append(x, y);
    // The bounds grow with each point, so a long series is not scanned again per frame.
    m_right = std::max(m_right, x);
    m_low = m_anyPoint ? std::min(m_low, y) : y;
    m_high = m_anyPoint ? std::max(m_high, y) : y;
    m_anyPoint = true;
    Fit();
}

void KineticPlotPage::Fit() {
    const double margin = std::max(1.0, (m_high - m_low) * 0.1);
    m_time->setRange(0.0, m_right * 1.05);
    m_average->setRange(m_anyPoint ? m_low - margin : 0.0, m_anyPoint ? m_high + margin : 1.0);
}

void KineticPlotPage::Clear() {
    for (QLineSeries* series : m_series)
        series->clear();
    m_origin.reset();
    m_right = 1.0;
    m_low = 0.0;
    m_high = 1.0;
    m_anyPoint = false;
    m_readOut->clear();
    Fit();
}

QList<QPointF> KineticPlotPage::Points(int chip) const {
    if (chip < 1 || chip > 4)
        return {};
    return m_series[chip - 1]->points();
}

QString KineticPlotPage::DataText() const {
    QString text = "Seconds\tChip\tMean\n";
    for (int n = 0; n < 4; ++n)
        for (const QPointF& p : m_series[n]->points())
            text += QString("%1\t%2\t%3\n").arg(p.x(), 0, 'f', 3).arg(n + 1).arg(p.y(), 0, 'f', 6);
    return text;
}

bool KineticPlotPage::SavePlot(const QString& path) {
    QImageWriter writer(path, "png");
    if (!writer.write(m_view->grab().toImage())) {
        m_readOut->setText(QString("Could not save %1: %2").arg(path, writer.errorString()));
        return false;
    }
    m_readOut->setText("Plot saved: " + path);
    return true;
}

void KineticPlotPage::OnSave() {
    const QString path = m_prompts.SavePath(this, {"Save plot", {"Png (*.png)"}, "png", true});
    if (!path.isEmpty())
        SavePlot(path);
}

}  // namespace sorvain
