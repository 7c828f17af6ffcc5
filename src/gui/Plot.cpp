#include "gui/Plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <qcustomplot.h>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include "gui/RoundTicks.h"

namespace sorvain {

namespace {

// Ticks on round numbers: the step a fit chose, or after a zoom RoundStep of the range shown.
class RoundTicker : public QCPAxisTicker {
  public:
    double fitted = 0.0;  // 0 once the user zoomed
    double Step(const QCPRange& range) const {
        return fitted > 0 ? fitted : RoundStep(range.size());
    }

    void generate(const QCPRange& range, const QLocale& locale, QChar format, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* labels) override {
        m_step = Step(range);
        QCPAxisTicker::generate(range, locale, format, precision, ticks, subTicks, labels);
    }

  protected:
    double getTickStep(const QCPRange& range) override { return Step(range); }
    int getSubTickCount(double) override { return 0; }
    // Every label with the decimals the step needs, so "1.0" stands beside "1.5", and no "-0".
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        const int decimals = std::max(0, int(-std::floor(std::log10(m_step) + 1e-9)));
        if (std::abs(tick) < m_step * 1e-6)
            tick = 0.0;
        return QString::number(tick, 'f', decimals);
    }

  private:
    double m_step = 1.0;
};

// Times shared by curves appended at the same moments, as the regions of one chip's frame are:
// a point then costs its value alone.
using Times = std::vector<double>;

// Points per pixel column past which a curve is drawn as its extremes per column.
constexpr double kRawPerPixel = 2.0;
// Dots mark the points while they stand this many pixels apart.
constexpr double kDotSpacing = 6.0;
constexpr int kHoverPixels = 8;

}  // namespace

struct Plot::Impl {
    struct Entry {
        QString name;
        QColor colour;
        QCPGraph* standIn;  // an empty curve that carries the entry in the legend
        bool shown = false;
        bool greyed = false;
        bool own = false;  // made for one curve, gone with it
    };
    struct Curve {
        QColor colour;
        int entry = -1;
        QCPGraph* graph = nullptr;
        QCPGraph* overlay = nullptr;
        std::shared_ptr<Times> times;
        size_t start = 0;  // where the curve's first point is in times
        std::vector<float> values;
        size_t drawnUpTo = 0;  // points up to here are in what the graph draws
        bool drawnRaw = true;
        double X(size_t i) const { return (*times)[start + i]; }
    };
    struct Band {
        QCPItemRect* rect;
        QCPItemLine* mean;
        double from, to, low, high;
        QString readOut;
    };

    Plot& owner;
    QCustomPlot* plot;
    QCPTextElement* title = nullptr;
    std::vector<Entry> entries;
    std::vector<Curve> curves;
    std::vector<Band> bands;
    std::vector<std::weak_ptr<Times>> columns;
    bool zoomed = false;
    bool fitting = false;
    bool exact = false;  // every point drawn, for vector pictures
    // What the graphs were last reduced for.
    QCPRange drawnX;
    int drawnWidth = -1;

    explicit Impl(Plot& o) : owner(o), plot(new QCustomPlot(&o)) {}

    QCPAxis* X() const { return plot->xAxis; }
    QCPAxis* Y() const { return plot->yAxis; }
    QSharedPointer<RoundTicker> xTicks = QSharedPointer<RoundTicker>::create();
    QSharedPointer<RoundTicker> yTicks = QSharedPointer<RoundTicker>::create();

    void Join(Curve& c, double x) {
        const size_t n = c.values.size();
        if (c.times) {
            Times& t = *c.times;
            if (c.start + n < t.size() && t[c.start + n] == x)
                return;  // another curve put this time there first
            if (c.start + n == t.size()) {
                t.push_back(x);
                return;
            }
            // The curve leaves the shared times: it takes a copy of its own.
            auto own =
                std::make_shared<Times>(t.begin() + long(c.start), t.begin() + long(c.start + n));
            own->push_back(x);
            c.times = own;
            c.start = 0;
            columns.push_back(own);
            return;
        }
        for (const auto& weak : columns)
            if (auto column = weak.lock(); column && !column->empty() && column->back() == x) {
                c.times = column;
                c.start = column->size() - 1;
                return;
            }
        c.times = std::make_shared<Times>(1, x);
        columns.push_back(c.times);
    }

    size_t FirstAtOrAfter(const Curve& c, double x) const {
        if (c.values.empty())
            return 0;
        const auto begin = c.times->begin() + long(c.start);
        return size_t(std::lower_bound(begin, begin + long(c.values.size()), x) - begin);
    }

    // The curve's points from index from on, as drawn: each one while they are few in the
    // range shown, else the first, lowest, highest and last of each pixel column.
    QVector<QCPGraphData> Reduced(const Curve& c, size_t from, bool raw) const {
        QVector<QCPGraphData> out;
        const size_t n = c.values.size();
        if (raw) {
            out.reserve(int(n - from));
            for (size_t i = from; i < n; ++i)
                out.append({c.X(i), double(c.values[i])});
            return out;
        }
        const QCPRange range = X()->range();
        const double dx = range.size() / std::max(1, plot->axisRect()->width());
        size_t i = from;
        while (i < n) {
            const double x = c.X(i);
            // Outside the range shown each point stands alone: it only joins the line to the edge.
            if (x < range.lower || x > range.upper) {
                out.append({x, double(c.values[i])});
                ++i;
                continue;
            }
            const double columnEnd = range.lower + (std::floor((x - range.lower) / dx) + 1) * dx;
            const size_t end = std::max(i + 1, FirstAtOrAfter(c, columnEnd));
            size_t low = i, high = i;
            for (size_t k = i; k < end; ++k) {
                if (c.values[k] < c.values[low])
                    low = k;
                if (c.values[k] > c.values[high])
                    high = k;
            }
            size_t picks[4] = {i, std::min(low, high), std::max(low, high), end - 1};
            size_t last = n;
            for (size_t k : picks)
                if (k != last) {
                    out.append({c.X(k), double(c.values[k])});
                    last = k;
                }
            i = end;
        }
        return out;
    }

    // The points in the range shown.
    size_t Visible(const Curve& c) const {
        const QCPRange range = X()->range();
        return FirstAtOrAfter(c, std::nextafter(range.upper, std::numeric_limits<double>::max())) -
               FirstAtOrAfter(c, range.lower);
    }

    bool DrawnRaw(const Curve& c) const {
        return exact || double(Visible(c)) <= kRawPerPixel * plot->axisRect()->width();
    }

    // Brings each graph's drawn points up to date: all of them after a change of range or size,
    // else only from the pixel column of the first new point on.
    void Reduce() {
        const QCPRange range = X()->range();
        const int width = plot->axisRect()->width();
        const bool all = exact || range != drawnX || width != drawnWidth;
        const double dx = range.size() / std::max(1, width);
        for (Curve& c : curves) {
            const size_t n = c.values.size();
            if (!all && c.drawnUpTo == n)
                continue;
            const bool raw = DrawnRaw(c);
            if (all || c.drawnUpTo == 0 || raw != c.drawnRaw) {
                c.graph->data()->set(Reduced(c, 0, raw), true);
            } else {
                size_t from = c.drawnUpTo;
                const double x = c.X(from);
                if (!raw && x >= range.lower && x <= range.upper)
                    from = FirstAtOrAfter(c, range.lower + std::floor((x - range.lower) / dx) * dx);
                c.graph->data()->removeAfter(
                    std::nextafter(c.X(from), -std::numeric_limits<double>::max()));
                c.graph->data()->add(Reduced(c, from, raw), true);
            }
            c.drawnRaw = raw;
            const bool dots = raw && double(Visible(c)) * kDotSpacing <= std::max(1, width);
            c.graph->setScatterStyle(dots ? QCPScatterStyle(QCPScatterStyle::ssDisc, 5)
                                          : QCPScatterStyle());
            c.drawnUpTo = n;
        }
        drawnX = range;
        drawnWidth = exact ? -1 : width;  // after every point, the next redraw reduces again
    }

    void Relegend() {
        plot->legend->clearItems();
        bool any = false;
        for (const Entry& e : entries)
            if (e.shown) {
                e.standIn->addToLegend();
                any = true;
            }
        plot->legend->setVisible(any);
    }

    void Paint(const Entry& e) {
        QColor colour = e.colour;
        colour.setAlphaF(e.greyed ? 0.35 : 1.0);
        e.standIn->setPen(QPen(colour, 2));
        if (auto* item = plot->legend->itemWithPlottable(e.standIn)) {
            QColor text = plot->legend->textColor();
            text.setAlphaF(e.greyed ? 0.35 : 1.0);
            item->setTextColor(text);
        }
    }

    void Hover(const QPoint& at) {
        int nearest = -1;
        double bestDistance = kHoverPixels, bestX = 0, bestY = 0;
        const double pointerX = X()->pixelToCoord(at.x());
        for (size_t k = 0; k < curves.size(); ++k) {
            const Curve& c = curves[k];
            if (!c.graph->visible() || c.values.empty())
                continue;
            const size_t after = FirstAtOrAfter(c, pointerX);
            for (size_t i : {after, after - 1}) {
                if (i >= c.values.size())
                    continue;
                const double dx = X()->coordToPixel(c.X(i)) - at.x();
                const double dy = Y()->coordToPixel(c.values[i]) - at.y();
                const double distance = std::hypot(dx, dy);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    nearest = int(k);
                    bestX = c.X(i);
                    bestY = c.values[i];
                }
            }
        }
        emit owner.curveHovered(nearest, bestX, bestY);
        if (nearest >= 0)
            return;
        const double pointerY = Y()->pixelToCoord(at.y());
        for (size_t k = 0; k < bands.size(); ++k) {
            const Band& b = bands[k];
            if (b.rect->visible() && pointerX >= b.from && pointerX <= b.to && pointerY >= b.low &&
                pointerY <= b.high) {
                emit owner.bandHovered(int(k));
                return;
            }
        }
        emit owner.bandHovered(-1);
    }

    // Draws the whole plot at width x height onto painter; vector pictures get every point.
    void Render(QCPPainter& painter, int width, int height, bool everyPoint) {
        exact = everyPoint;
        Reduce();
        painter.setMode(QCPPainter::pmNoCaching);
        if (everyPoint)
            painter.setMode(QCPPainter::pmVectorized);
        plot->toPainter(&painter, width, height);
        if (everyPoint) {
            exact = false;
            Reduce();
        }
    }
};

Plot::Plot(QWidget* parent) : QWidget(parent), m(std::make_unique<Impl>(*this)) {
    QCustomPlot* plot = m->plot;
    plot->setObjectName("plotCanvas");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot);
    plot->setMinimumSize(320, 240);
    plot->setInteractions(QCP::iRangeZoom);
    plot->setSelectionRectMode(QCP::srmZoom);
    plot->setNoAntialiasingOnDrag(true);
    plot->axisRect()->setRangeZoomFactor(0.8);
    m->X()->setTicker(m->xTicks);
    m->Y()->setTicker(m->yTicks);
    for (QCPAxis* axis : {m->X(), m->Y()}) {
        axis->setNumberFormat("g");
        axis->setNumberPrecision(6);
        connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
            if (m->fitting)
                return;
            // The user's range; its ticks still fall on round numbers.
            m->zoomed = true;
            m->xTicks->fitted = 0.0;
            m->yTicks->fitted = 0.0;
        });
    }
    m->title = new QCPTextElement(plot, QString(),
                                  QFont(font().family(), font().pointSize() + 2, QFont::Bold));
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, m->title);
    plot->legend->setVisible(false);
    plot->legend->setSelectableParts(QCPLegend::spNone);
    connect(plot, &QCustomPlot::beforeReplot, this, [this] { m->Reduce(); });
    // A press on a legend entry toggles it and starts no zoom rectangle.
    connect(plot, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
        const QPoint at = event->position().toPoint();
        for (size_t k = 0; k < m->entries.size(); ++k)
            if (auto* item = m->plot->legend->itemWithPlottable(m->entries[k].standIn);
                item && m->plot->legend->visible() && item->outerRect().contains(at)) {
                m->plot->setSelectionRectMode(QCP::srmNone);
                emit entryClicked(int(k));
                return;
            }
    });
    connect(plot, &QCustomPlot::mouseRelease, this,
            [this] { m->plot->setSelectionRectMode(QCP::srmZoom); });
    connect(plot, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { m->Hover(event->position().toPoint()); });
    Fit(0.0, 1.0, 0.0, 1.0);
}

Plot::~Plot() = default;

void Plot::SetTitle(const QString& title) {
    m->title->setText(title);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

void Plot::SetAxisTitles(const QString& x, const QString& y) {
    m->X()->setLabel(x);
    m->Y()->setLabel(y);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

Plot::Axis Plot::XAxis() const {
    const QCPRange r = m->X()->range();
    return {r.lower, r.upper, m->xTicks->Step(r), m->X()->label()};
}

Plot::Axis Plot::YAxis() const {
    const QCPRange r = m->Y()->range();
    return {r.lower, r.upper, m->yTicks->Step(r), m->Y()->label()};
}

void Plot::Fit(double xLow, double xHigh, double yLow, double yHigh) {
    if (m->zoomed)
        return;
    m->fitting = true;
    const auto [x0, x1] = RoundRange(xLow, xHigh);
    const auto [y0, y1] = RoundRange(yLow, yHigh);
    m->xTicks->fitted = RoundStep(xHigh - xLow);
    m->yTicks->fitted = RoundStep(yHigh - yLow);
    m->X()->setRange(x0, x1);
    m->Y()->setRange(y0, y1);
    m->fitting = false;
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

bool Plot::Zoomed() const {
    return m->zoomed;
}

void Plot::ZoomTo(double xLow, double xHigh, double yLow, double yHigh) {
    m->X()->setRange(xLow, xHigh);
    m->Y()->setRange(yLow, yHigh);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

QStringList Plot::TickLabels(Qt::Orientation axis) const {
    m->plot->replot();
    const QVector<QString> labels = (axis == Qt::Horizontal ? m->X() : m->Y())->tickVectorLabels();
    return QStringList(labels.begin(), labels.end());
}

void Plot::ResetZoom() {
    m->zoomed = false;
}

void Plot::SetLegendBeside(bool beside) {
    QCPLayoutGrid* layout = m->plot->plotLayout();
    QCPLegend* legend = m->plot->legend;
    if (!beside)
        return;
    // Out of the axis rect's inset into a column of its own.
    m->plot->axisRect()->insetLayout()->take(legend);
    layout->addElement(1, 1, legend);
    layout->setColumnStretchFactor(1, 0.001);
    legend->setMargins(QMargins(6, 6, 6, 6));
    layout->setColumnSpacing(0);
}

int Plot::AddEntry(const QString& name, const QColor& colour) {
    QCPGraph* standIn = m->plot->addGraph();
    standIn->setName(name);
    standIn->removeFromLegend();
    m->entries.push_back({name, colour, standIn});
    m->Paint(m->entries.back());
    return int(m->entries.size()) - 1;
}

void Plot::ShowEntry(int entry, bool shown) {
    Impl::Entry& e = m->entries.at(size_t(entry));
    if (e.shown == shown)
        return;
    e.shown = shown;
    m->Relegend();
    for (const Impl::Entry& each : m->entries)
        m->Paint(each);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

void Plot::GreyEntry(int entry, bool greyed) {
    Impl::Entry& e = m->entries.at(size_t(entry));
    e.greyed = greyed;
    m->Paint(e);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

QStringList Plot::Entries() const {
    QStringList names;
    for (int i = 0; i < m->plot->legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(m->plot->legend->item(i)))
            names << item->plottable()->name();
    return names;
}

QRect Plot::EntryRect(int entry) const {
    m->plot->replot();  // lays the legend out
    auto* item = m->plot->legend->itemWithPlottable(m->entries.at(size_t(entry)).standIn);
    return item ? item->outerRect() : QRect();
}

int Plot::AddCurve(const QString& name, const QColor& colour, int entry) {
    if (entry < 0) {
        entry = AddEntry(name, colour);
        m->entries.back().own = true;
    }
    QCPGraph* graph = m->plot->addGraph();
    graph->setName(name);
    graph->removeFromLegend();
    graph->setPen(QPen(colour, 2));
    graph->setAdaptiveSampling(false);  // reduced here already, to the same resolution
    Impl::Curve& c = m->curves.emplace_back();
    c.colour = colour;
    c.entry = entry;
    c.graph = graph;
    return int(m->curves.size()) - 1;
}

void Plot::Append(int curve, double x, double y) {
    Impl::Curve& c = m->curves.at(size_t(curve));
    m->Join(c, x);
    c.values.push_back(float(y));
    if (c.values.size() == 1)
        ShowEntry(c.entry, true);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

void Plot::SetCurveShown(int curve, bool shown) {
    Impl::Curve& c = m->curves.at(size_t(curve));
    c.graph->setVisible(shown);
    if (c.overlay)
        c.overlay->setVisible(shown);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

std::vector<Plot::CurveInfo> Plot::Curves() const {
    std::vector<CurveInfo> curves;
    for (const Impl::Curve& c : m->curves)
        curves.push_back({c.graph->name(), c.colour, c.graph->visible(), c.values.size(),
                          size_t(c.graph->data()->size())});
    return curves;
}

std::vector<QPointF> Plot::CurvePoints(int curve) const {
    const Impl::Curve& c = m->curves.at(size_t(curve));
    std::vector<QPointF> points;
    points.reserve(c.values.size());
    for (size_t i = 0; i < c.values.size(); ++i)
        points.emplace_back(c.X(i), c.values[i]);
    return points;
}

void Plot::SetOverlay(int curve, const std::vector<QPointF>& points) {
    Impl::Curve& c = m->curves.at(size_t(curve));
    if (!c.overlay) {
        c.overlay = m->plot->addGraph();
        c.overlay->removeFromLegend();
        c.overlay->setPen(QPen(c.colour, 1.5, Qt::DashLine));
        c.overlay->setVisible(c.graph->visible());
    }
    QVector<QCPGraphData> data;
    for (const QPointF& p : points)
        data.append({p.x(), p.y()});
    c.overlay->data()->set(data);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

int Plot::AddBand(double from, double to, double low, double high, double mean,
                  const QColor& colour, const QString& readOut) {
    auto* rect = new QCPItemRect(m->plot);
    rect->topLeft->setCoords(from, high);
    rect->bottomRight->setCoords(to, low);
    QColor fill = colour;
    fill.setAlphaF(0.18);
    rect->setBrush(fill);
    QColor edge = colour;
    edge.setAlphaF(0.45);
    rect->setPen(QPen(edge, 1));
    rect->setSelectable(false);
    auto* line = new QCPItemLine(m->plot);
    line->start->setCoords(from, mean);
    line->end->setCoords(to, mean);
    line->setPen(QPen(colour, 1.5, Qt::DashLine));
    line->setSelectable(false);
    m->bands.push_back({rect, line, from, to, low, high, readOut});
    m->plot->replot(QCustomPlot::rpQueuedReplot);
    return int(m->bands.size()) - 1;
}

void Plot::SetBandShown(int band, bool shown) {
    const Impl::Band& b = m->bands.at(size_t(band));
    b.rect->setVisible(shown);
    b.mean->setVisible(shown);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

std::vector<Plot::BandInfo> Plot::Bands() const {
    std::vector<BandInfo> bands;
    for (const Impl::Band& b : m->bands)
        bands.push_back({b.from, b.to, b.low, b.high, b.mean->start->coords().y(),
                         b.mean->pen().color(), b.rect->visible(), b.readOut});
    return bands;
}

void Plot::Clear() {
    for (Impl::Curve& c : m->curves) {
        m->plot->removeGraph(c.graph);
        if (c.overlay)
            m->plot->removeGraph(c.overlay);
    }
    m->curves.clear();
    m->columns.clear();
    for (const Impl::Band& b : m->bands) {
        m->plot->removeItem(b.rect);
        m->plot->removeItem(b.mean);
    }
    m->bands.clear();
    for (Impl::Entry& e : m->entries)
        if (e.own)
            m->plot->removeGraph(e.standIn);
    std::erase_if(m->entries, [](const Impl::Entry& e) { return e.own; });
    for (Impl::Entry& e : m->entries)
        e.shown = false;
    m->Relegend();
    m->zoomed = false;
    m->drawnWidth = -1;
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

QPoint Plot::PixelOf(double x, double y) const {
    m->plot->replot();  // lays the axes out
    return QPoint(int(std::lround(m->X()->coordToPixel(x))),
                  int(std::lround(m->Y()->coordToPixel(y))));
}

QSize Plot::DrawingSize() const {
    return m->plot->size();
}

QString Plot::Write(const QString& path, int pngWidth) const {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QSize size = DrawingSize();
    const QString title = m->title->text();
    if (suffix == "pdf") {
        // Vector lines and text on a page the plot's size, a point to a pixel.
        QPdfWriter pdf(path);
        pdf.setTitle(title);
        pdf.setResolution(72);
        pdf.setPageSize(
            QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QCPPainter painter;
        if (!painter.begin(&pdf))
            return "the file could not be opened";
        m->Render(painter, size.width(), size.height(), true);
        return {};
    }
    if (suffix == "svg") {
        // Written whole under a temporary name, so a failed save leaves an earlier file alone.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(title);
        QCPPainter painter;
        if (!painter.begin(&svg))
            return "the drawing could not be started";
        m->Render(painter, size.width(), size.height(), true);
        painter.end();
        if (file.error() != QFileDevice::NoError || !file.commit())
            return file.errorString();
        return {};
    }
    // Drawn again at the chosen width: lines and text stay sharp, not stretched pixels.
    const int width = pngWidth > 0 ? pngWidth : size.width();
    const int height = std::max(1, int(std::lround(double(width) * size.height() / size.width())));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QCPPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(double(width) / size.width(), double(height) / size.height());
        m->Render(painter, size.width(), size.height(), false);
    }
    QImageWriter writer(path, "png");
    if (!writer.write(image))
        return writer.errorString();
    return {};
}

void Plot::Redraw() {
    m->plot->replot();
}

size_t Plot::Bytes() const {
    size_t bytes = 0;
    for (const auto& weak : m->columns)
        if (auto column = weak.lock())
            bytes += column->capacity() * sizeof(double);
    for (const Impl::Curve& c : m->curves) {
        bytes += c.values.capacity() * sizeof(float);
        bytes += size_t(c.graph->data()->size()) * sizeof(QCPGraphData);
    }
    return bytes;
}

}  // namespace sorvain
