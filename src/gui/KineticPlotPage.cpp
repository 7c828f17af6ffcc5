/*
 * Collects the frame means that the feed reports per chip and draws them as curves, with bands for
 * finished series. The page keeps its own double-precision copy of the points, which the read-out,
 * the clipboard and the CSV file use, while the plot only draws. m_run ties the two together: for
 * each chip it holds the index in m_runs that new frames join, or -1 when the next frame must open
 * a new curve. BeginSeries and BeginCapture therefore have to come before the frames they are
 * meant to separate.
 */
#include "gui/KineticPlotPage.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "gui/ChipValues.h"
#include "gui/FrameFeed.h"
#include "gui/Plot.h"
#include "gui/PlotWidthDialog.h"
#include "gui/Prompts.h"

namespace sorvain {

namespace {

// One colour per chip, the same in every run, told apart in print and by colour-blind readers.
const std::array<QColor, 4> kChipColours{QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00),
                                         QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7)};

}  // namespace

KineticPlotPage::KineticPlotPage(FrameFeed& feed, Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_prompts(prompts), m_plot(new Plot(this)), m_readOut(new QLabel(this)) {
    m_plot->setObjectName("plotView");
    m_readOut->setObjectName("plotReadOut");
    m_plot->SetTitle("Frame mean per chip");
    m_plot->SetAxisTitles("Time since the first frame (s)", "Frame mean (corrected value)");
    for (int n = 0; n < 4; ++n)
        m_entry[n] = m_plot->AddEntry(QString("Chip %1").arg(n + 1), kChipColours[n]);
    // m_hidden is passed as the new shown state, which makes the click a toggle: a hidden chip has
    // true there and is shown, a visible one has false and is hidden.
    connect(m_plot, &Plot::entryClicked, this, [this](int entry) {
        for (int n = 0; n < 4; ++n)
            if (m_entry[n] == entry)
                ShowChip(n + 1, m_hidden[n]);
    });
    // The binary search needs each run's points in ascending time, so frames of a chip must be
    // reported in the order they began.
    connect(m_plot, &Plot::curveHovered, this, [this](int curve, double x, double) {
        for (const Run& run : m_runs) {
            if (run.curve != curve || run.points.empty())
                continue;
            // The point as measured: the plot holds its values in single precision.
            auto it = std::lower_bound(run.points.begin(), run.points.end(), x,
                                       [](const QPointF& p, double t) { return p.x() < t; });
            // lower_bound gives the first point at or after x, and the one before it may be
            // nearer. With points at 1.0 and 2.0 and x at 1.4, it finds 2.0, but 0.4 is less than
            // 0.6, so the read-out takes 1.0. Past the last point, the last one is taken.
            if (it == run.points.end() ||
                (it != run.points.begin() && x - std::prev(it)->x() < it->x() - x))
                it = std::prev(it);
            m_readOut->setText(QString("Chip %1 at %2 s: mean %3")
                                   .arg(run.chip)
                                   .arg(it->x(), 0, 'f', 2)
                                   .arg(it->y(), 0, 'f', 3));
        }
    });
    connect(m_plot, &Plot::bandHovered, this, [this](int band) {
        QString text;
        for (const Band& b : m_bands)
            if (b.band == band)
                text = b.readOut;
        // A negative band means none is under the pointer, and then only a text starting with
        // "Chip" is cleared. The reason for a failed save thus stays readable while the mouse
        // moves over the plot.
        if (band >= 0 || m_readOut->text().startsWith("Chip"))
            m_readOut->setText(text);
    });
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
    // The zoom has to be dropped first, because Fit leaves a zoomed view where it is.
    connect(reset, &QPushButton::clicked, this, [this] {
        m_plot->ResetZoom();
        Fit();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(copy);
    buttons->addWidget(reset);
    buttons->addWidget(m_readOut, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_plot, 1);
    layout->addLayout(buttons);

    connect(&feed, &FrameFeed::frameFinished, this, &KineticPlotPage::OnChip);
    connect(&feed, &FrameFeed::seriesSpread, this, &KineticPlotPage::OnSpread);
}

// Only the indices are forgotten; the earlier runs stay in m_runs and on the plot. Each chip gets
// its new curve with its first frame.
void KineticPlotPage::BeginSeries() {
    m_run = {-1, -1, -1, -1};
    m_inSeries = true;
}

// Inside a series this must change nothing, or each capture of the series would start a curve of
// its own.
void KineticPlotPage::BeginCapture() {
    if (!m_inSeries)
        m_run = {-1, -1, -1, -1};
}

// m_run is left alone here, so a spread reported after the series' end still finds the points it
// belongs to.
void KineticPlotPage::EndSeries() {
    m_inSeries = false;
}

void KineticPlotPage::ShowChip(int chip, bool shown) {
    // Kept beyond the existing curves: OnChip and OnSpread read it, so what is added later for a
    // hidden chip starts out hidden as well.
    m_hidden[chip - 1] = !shown;
    for (const Run& run : m_runs)
        if (run.chip == chip)
            m_plot->SetCurveShown(run.curve, shown);
    for (const Band& band : m_bands)
        if (band.chip == chip)
            m_plot->SetBandShown(band.band, shown);
    // A hidden chip's entry stays, greyed, so it can be clicked back.
    m_plot->GreyEntry(m_entry[chip - 1], !shown);
}

void KineticPlotPage::OnChip(const ChipValues& chip) {
    // A cut-short frame has no mean.
    if (!chip.mean || chip.chip < 1 || chip.chip > 4)
        return;
    const double seconds =
        std::chrono::duration<double>(chip.begun.monotonic.time_since_epoch()).count();
    // The first frame with a mean, from whichever chip, sets time zero for all four, which keeps
    // their curves comparable. The monotonic clock keeps the distances right when the system time
    // is changed.
    if (!m_origin)
        m_origin = seconds;
    const double x = seconds - *m_origin;
    const double y = *chip.mean;
    // A reference, so that the index assigned below is remembered for the chip's next frame. An
    // index is stored rather than a pointer because push_back on m_runs may move the runs.
    int& run = m_run[chip.chip - 1];
    if (run < 0) {
        const int curve = m_plot->AddCurve(QString("Chip %1").arg(chip.chip),
                                           kChipColours[chip.chip - 1], m_entry[chip.chip - 1]);
        m_plot->SetCurveShown(curve, !m_hidden[chip.chip - 1]);
        m_runs.push_back({chip.chip, curve, {}});
        run = int(m_runs.size()) - 1;
    }
    m_runs[size_t(run)].points.emplace_back(x, y);
    m_plot->Append(m_runs[size_t(run)].curve, x, y);
    Grow(x, y, y);
}

void KineticPlotPage::Grow(double x, double low, double high) {
    // The bounds grow with each point, so a long series is not scanned again per frame.
    m_right = std::max(m_right, x);
    // The first value replaces the starting bounds of 0 and 1 instead of widening them; otherwise
    // means around 5000 would be drawn on an axis that reaches down to 0.
    m_low = m_anyPoint ? std::min(m_low, low) : low;
    m_high = m_anyPoint ? std::max(m_high, high) : high;
    m_anyPoint = true;
    Fit();
}

void KineticPlotPage::OnSpread(int chip, int frames, double mean, double sd) {
    // A run is created together with its first point, so an index of 0 or more also guarantees
    // that front and back below have a point to return.
    if (chip < 1 || chip > 4 || m_run[chip - 1] < 0)
        return;
    // Over the time the series' frames of the chip cover.
    const std::vector<QPointF>& points = m_runs[size_t(m_run[chip - 1])].points;
    const double from = points.front().x();
    const double to = points.back().x();
    const QString text = QString("Chip %1 series: mean %2 \u00b1 SD %3 of %4 frames")
                             .arg(chip)
                             .arg(mean, 0, 'f', 3)
                             .arg(sd, 0, 'f', 3)
                             .arg(frames);
    const int band =
        m_plot->AddBand(from, to, mean - sd, mean + sd, mean, kChipColours[chip - 1], text);
    m_plot->SetBandShown(band, !m_hidden[chip - 1]);
    m_bands.push_back({chip, band, text});
    // The band can reach beyond the highest and lowest mean, so its edges count towards the bounds
    // too.
    Grow(to, mean - sd, mean + sd);
}

void KineticPlotPage::Fit() {
    // A zoomed view stays where the user put it; "Reset zoom" fits again.
    const double margin = std::max(1.0, (m_high - m_low) * 0.1);
    // The margin is a tenth of the value range but at least 1, so a flat curve still gets an axis
    // with some height. Means from 100 to 120 give 98 to 122, and a constant 50 gives 49 to 51.
    // The time axis ends 5 percent past the last point: 60 s gives 63.
    m_plot->Fit(0.0, m_right * 1.05, m_anyPoint ? m_low - margin : 0.0,
                m_anyPoint ? m_high + margin : 1.0);
}

// The hidden chips and m_inSeries are kept. Clearing in the middle of a series therefore lets its
// remaining frames go on in fresh curves, with time zero at the next frame.
void KineticPlotPage::Clear() {
    m_plot->Clear();
    m_runs.clear();
    m_bands.clear();
    m_run = {-1, -1, -1, -1};
    m_origin.reset();
    m_right = 1.0;
    m_low = 0.0;
    m_high = 1.0;
    m_anyPoint = false;
    m_readOut->clear();
    Fit();
}

QList<QPointF> KineticPlotPage::Points(int chip) const {
    QList<QPointF> points;
    for (const Run& run : m_runs)
        if (run.chip == chip)
            points.append(QList<QPointF>(run.points.begin(), run.points.end()));
    return points;
}

int KineticPlotPage::Curves(int chip) const {
    return static_cast<int>(std::count_if(m_runs.begin(), m_runs.end(),
                                          [chip](const Run& r) { return r.chip == chip; }));
}

// The rows are grouped by chip, not sorted by time across chips.
QString KineticPlotPage::DataText() const {
    QString text = "Seconds\tChip\tMean\n";
    for (int chip = 1; chip <= 4; ++chip)
        for (const QPointF& p : Points(chip))
            text += QString("%1\t%2\t%3\n").arg(p.x(), 0, 'f', 3).arg(chip).arg(p.y(), 0, 'f', 6);
    return text;
}

// WriteFile reports success as an empty string, and any other text is the reason shown.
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
    if (QFileInfo(path).suffix().toLower() != "csv")
        return m_plot->Write(path, pngWidth);
    // The points as measured, for a spreadsheet: the clipboard's table with commas. Written
    // whole under a temporary name, so a failed save leaves an earlier file alone.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return file.errorString();
    // QString's %1 formats numbers with a decimal point whatever the locale, so the commas put in
    // here can only be separators.
    file.write(DataText().replace('\t', ',').toUtf8());
    // Without a successful commit the QSaveFile discards its temporary file when it goes out of
    // scope.
    if (file.error() != QFileDevice::NoError || !file.commit())
        return file.errorString();
    return {};
}

void KineticPlotPage::OnSave() {
    const QString path = m_prompts.SavePath(
        this,
        {"Save plot", {"Png (*.png)", "Svg (*.svg)", "Pdf (*.pdf)", "Csv (*.csv)"}, "png", true});
    if (path.isEmpty())
        return;
    // Only a PNG needs a width, so the other formats skip the question and pass 0. Cancelling the
    // width dialog drops the whole save.
    int pngWidth = 0;
    if (QFileInfo(path).suffix().toLower() == "png") {
        PlotWidthDialog dialog(m_plot->DrawingSize(), this);
        if (!m_prompts.Run(dialog))
            return;
        pngWidth = dialog.Picture().width();
    }
    SavePlot(path, pngWidth);
}

}  // namespace sorvain
