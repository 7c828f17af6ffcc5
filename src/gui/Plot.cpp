#include "gui/Plot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <qcustomplot.h>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTimer>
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

// The whole pixel at or below v, within the int range: a point far outside the range shown
// lands far outside the picture, and one that is no number at its left. std::floor takes a dozen
// instructions on a plain x86-64; these comparisons are one each.
int FloorOf(double v) {
    v = v > -1e9 ? v : -1e9;
    v = v < 1e9 ? v : 1e9;
    const int whole = int(v);
    return whole - (double(whole) > v ? 1 : 0);
}

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));
constexpr size_t kLanes = 4;

// A bit for each lane that holds true.
unsigned LaneBits(Ints lanes) {
#if defined(__SSE2__)
    return unsigned(_mm_movemask_ps(reinterpret_cast<__m128>(lanes)));
#else
    return (lanes[0] & 1u) | (lanes[1] & 2u) | (lanes[2] & 4u) | (lanes[3] & 8u);
#endif
}

// Where the lowest and the highest of n > 0 values are, the first of equals. A day of 100
// curves is 8.6 million values at every redraw, so the extremes are found four lanes at a time,
// then where each first stands by a second pass, over values the first pass left in the cache.
std::pair<size_t, size_t> ExtremesOf(const float* v, size_t n) {
    float lowest = v[0], highest = v[0];
    size_t i = 0;
    if (n >= 2 * kLanes) {
        // Every lane starts at the first value, so a lane is never stuck on one that is no number.
        Floats low = Floats{} + v[0], high = low;
        for (; i + kLanes <= n; i += kLanes) {
            Floats x;
            std::memcpy(&x, v + i, sizeof x);
            low = x < low ? x : low;
            high = x > high ? x : high;
        }
        for (size_t lane = 0; lane < kLanes; ++lane) {
            lowest = low[lane] < lowest ? low[lane] : lowest;
            highest = high[lane] > highest ? high[lane] : highest;
        }
    }
    for (; i < n; ++i) {
        lowest = v[i] < lowest ? v[i] : lowest;
        highest = v[i] > highest ? v[i] : highest;
    }
    // Then where each first stands: the first of either, then the other from there. An extreme
    // that is no number (only a first value can be one) is never equal: it is taken to be at 0,
    // as with the comparisons one at a time.
    const auto next = [&](size_t k, float a, float b) {
        for (; k + kLanes <= n; k += kLanes) {
            Floats x;
            std::memcpy(&x, v + k, sizeof x);
            if (const unsigned bits = LaneBits((x == a) | (x == b)); bits != 0)
                return k + size_t(__builtin_ctz(bits));
        }
        for (; k < n; ++k)
            if (v[k] == a || v[k] == b)
                return k;
        return n;
    };
    const size_t either = next(0, lowest, highest);
    if (either == n)
        return {0, 0};
    const bool lowFirst = v[either] == lowest;
    const float later = lowFirst ? highest : lowest;
    const size_t other = next(either, later, later);
    const size_t low = lowFirst ? either : other, high = lowFirst ? other : either;
    return {low < n ? low : 0, high < n ? high : 0};
}

// A growing array in blocks of 1024: no copy and no spare half as it grows, as a vector has,
// and at most one part-filled block.
template <typename T>
class Blocks {
  public:
    static constexpr size_t kShift = 10;
    static constexpr size_t kSize = size_t(1) << kShift;
    void push_back(T value) {
        if ((m_size & (kSize - 1)) == 0)
            m_blocks.push_back(std::make_unique<T[]>(kSize));
        m_blocks.back()[m_size & (kSize - 1)] = value;
        ++m_size;
    }
    T operator[](size_t i) const { return m_blocks[i >> kShift][i & (kSize - 1)]; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T back() const { return (*this)[m_size - 1]; }
    size_t Bytes() const { return m_blocks.size() * kSize * sizeof(T); }
    // Where the lowest and the highest of from..to are, the first of equals.
    std::pair<size_t, size_t> Extremes(size_t from, size_t to) const {
        std::pair<size_t, size_t> found{from, from};
        while (from < to) {
            const size_t base = from & ~(kSize - 1);
            const size_t stop = std::min(to, base + kSize);
            const T* block = m_blocks[from >> kShift].get();
            const auto [low, high] = ExtremesOf(block + (from - base), stop - from);
            // An earlier part wins ties: it holds the first of equals.
            if (block[low + from - base] < (*this)[found.first])
                found.first = from + low;
            if (block[high + from - base] > (*this)[found.second])
                found.second = from + high;
            from = stop;
        }
        return found;
    }

  private:
    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_size = 0;
};

// Times shared by curves appended at the same moments, as the regions of one chip's frame are:
// a point then costs its value alone.
using Times = Blocks<double>;

// Dots mark the points while they stand this many pixels apart; denser curves are thin lines,
// which are stroked at a fraction of a wide line's cost.
constexpr double kDotSpacing = 6.0;
constexpr int kHoverPixels = 8;
// Points drawn since the picture of the curves was made, past which they join it.
constexpr int kTailPoints = 64;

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
        QString name;
        QColor colour;
        int entry = -1;
        bool shown = true;
        QCPGraph* overlay = nullptr;
        std::shared_ptr<Times> times;
        size_t start = 0;  // where the curve's first point is in times
        Blocks<float> values;
        // On screen: points up to settled are in the picture; the tail is drawn over it.
        size_t settled = 0;
        bool sparse = true;
        QPointF last;  // the last point in the picture, in pixels
        QPolygonF tail;
        double X(size_t i) const { return (*times)[start + i]; }
        size_t Size() const { return values.size(); }
    };
    struct Band {
        QCPItemRect* rect;
        QCPItemLine* mean;
        double from, to, low, high;
        QString readOut;
    };

    // Draws the curves: on screen from a picture made once per range and size, with the points
    // since drawn over it; on a picture to save, every curve afresh.
    class Layer : public QCPLayerable {
      public:
        Layer(Impl& impl, QCustomPlot* plot) : QCPLayerable(plot, "curves"), m_impl(impl) {}

      protected:
        void applyDefaultAntialiasingHint(QCPPainter*) const override {}
        QRect clipRect() const override { return m_impl.area->rect(); }
        void draw(QCPPainter* painter) override { m_impl.Draw(*painter); }

      private:
        Impl& m_impl;
    };

    Plot& owner;
    QCustomPlot* plot;
    QCPTextElement* title = nullptr;
    QCPGraph* more = nullptr;  // the legend's last line when it has no room for every entry
    size_t legendRows = std::numeric_limits<size_t>::max();
    bool saving = false;  // a picture to save is being drawn
    std::vector<Entry> entries;
    std::vector<Curve> curves;
    std::vector<Band> bands;
    std::vector<std::weak_ptr<Times>> columns;
    bool zoomed = false;
    bool fitting = false;
    bool scheduled = false;
    QString xTitle, yTitle;
    QSharedPointer<RoundTicker> xTicks = QSharedPointer<RoundTicker>::create();
    QSharedPointer<RoundTicker> yTicks = QSharedPointer<RoundTicker>::create();
    // The picture of the curves and what it was made for.
    QImage picture;
    QCPRange pictureX, pictureY;
    QRect pictureRect;
    bool pictureStale = true;

    // The plot's one axis rect; the library finds it by a walk through its layout each time.
    QCPAxisRect* area;

    explicit Impl(Plot& o) : owner(o), plot(new QCustomPlot(&o)), area(plot->axisRect()) {}

    QCPAxis* X() const { return plot->xAxis; }
    QCPAxis* Y() const { return plot->yAxis; }

    void Join(Curve& c, double x) {
        const size_t n = c.Size();
        if (c.times) {
            Times& t = *c.times;
            if (c.start + n < t.size() && t[c.start + n] == x)
                return;  // another curve put this time there first
            if (c.start + n == t.size()) {
                t.push_back(x);
                return;
            }
            // The curve leaves the shared times: it takes a copy of its own.
            auto own = std::make_shared<Times>();
            for (size_t i = 0; i < n; ++i)
                own->push_back(t[c.start + i]);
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
        c.times = std::make_shared<Times>();
        c.times->push_back(x);
        columns.push_back(c.times);
    }

    // The first point at or after x; from is at or before it, and it is no later than to. Tried
    // first at from + guess, as far as the last pixel column reached: evenly spaced points are
    // then found in two looks.
    size_t FirstAtOrAfter(const Curve& c, double x, size_t from, size_t to, size_t guess) const {
        const size_t at = std::min(to, from + std::max<size_t>(guess, 1));
        if (at < to && c.X(at) < x) {
            // Further on: galloping, as a column's points are near its first one.
            from = at;
            size_t step = 1;
            while (from + step < to && c.X(from + step) < x) {
                from += step;
                step *= 2;
            }
            to = std::min(to, from + step);
        } else if (at - 1 >= from && c.X(at - 1) < x) {
            return at;
        } else {
            to = at - 1;
        }
        return FirstAtOrAfter(c, x, from, to);
    }

    // The first point at or after x.
    size_t FirstAtOrAfter(const Curve& c, double x) const {
        return FirstAtOrAfter(c, x, 0, c.Size());
    }

    // The first point at or after x of from..to, by halving.
    size_t FirstAtOrAfter(const Curve& c, double x, size_t low, size_t high) const {
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if (c.X(mid) < x)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    size_t Visible(const Curve& c) const {
        const QCPRange range = X()->range();
        return FirstAtOrAfter(c, std::nextafter(range.upper, std::numeric_limits<double>::max())) -
               FirstAtOrAfter(c, range.lower);
    }

    bool Sparse(const Curve& c) const {
        return double(Visible(c)) * kDotSpacing <= std::max(1, area->width());
    }

    // Points from..to of a curve in pixels: every one for a vector picture or while they are
    // few, else the lowest and highest of each pixel column in their order; outside the range
    // shown only the nearest point on each side, for the line to the edge.
    QPolygonF Trace(const Curve& c, size_t from, size_t to, bool everyPoint) const {
        QPolygonF out;
        const QCPRange range = X()->range();
        if (!everyPoint) {
            from = std::max(from, std::max<size_t>(FirstAtOrAfter(c, range.lower), 1) - 1);
            to = std::min(to, FirstAtOrAfter(c, std::nextafter(range.upper, 1e300)) + 1);
        }
        if (from >= to)
            return out;
        const double x0 = X()->coordToPixel(range.lower);
        const double xScale = (X()->coordToPixel(range.upper) - x0) / range.size();
        const QCPRange yRange = Y()->range();
        const double y0 = Y()->coordToPixel(yRange.lower);
        const double yScale = (Y()->coordToPixel(yRange.upper) - y0) / yRange.size();
        const auto px = [&](size_t i) { return x0 + (c.X(i) - range.lower) * xScale; };
        const auto py = [&](size_t i) {
            return y0 + (double(c.values[i]) - yRange.lower) * yScale;
        };
        if (everyPoint || to - from <= 4 * size_t(std::max(1, area->width()))) {
            out.reserve(int(to - from));
            for (size_t i = from; i < to; ++i)
                out.append({px(i), py(i)});
            return out;
        }
        // At most four points a column, of the width's columns and the two outside it; written
        // in place, as appending costs more than working them out. Room is made should the
        // columns be more.
        out.resize(qsizetype(std::min(to - from, 4 * size_t(std::max(1, area->width()) + 4))));
        QPointF* first = out.data();
        QPointF* put = first;
        size_t i = from;
        size_t last = 1;  // the points of the last column
        while (i < to) {
            const double column = FloorOf(px(i));
            const double columnEnd = range.lower + (column + 1 - x0) / xScale;
            const size_t end = std::max(i + 1, FirstAtOrAfter(c, columnEnd, i, to, last));
            last = end - i;
            if (first + out.size() - put < 4) [[unlikely]] {
                const qsizetype written = put - first;
                out.resize(2 * out.size());
                first = out.data();
                put = first + written;
            }
            if (end - i <= 4) {
                for (size_t k = i; k < end; ++k)
                    *put++ = {px(k), py(k)};
            } else {
                const auto [low, high] = c.values.Extremes(i, end);
                *put++ = {px(std::min(low, high)), py(std::min(low, high))};
                *put++ = {px(std::max(low, high)), py(std::max(low, high))};
            }
            i = end;
        }
        out.resize(put - first);
        return out;
    }

    void Stroke(QPainter& painter, const Curve& c, const QPolygonF& line, bool sparse) const {
        painter.setRenderHint(QPainter::Antialiasing, sparse);
        painter.setPen(QPen(c.colour, sparse ? 2 : 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        if (!sparse)
            return;
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.colour);
        for (const QPointF& p : line)
            painter.drawEllipse(p, 2.5, 2.5);
    }

    void Draw(QCPPainter& painter) {
        if (painter.modes().testFlag(QCPPainter::pmNoCaching)) {
            // A picture to save: vector ones get every point.
            const bool everyPoint = painter.modes().testFlag(QCPPainter::pmVectorized);
            for (const Curve& c : curves)
                if (c.shown && c.Size() > 0)
                    Stroke(painter, c, Trace(c, 0, c.Size(), everyPoint), Sparse(c));
            return;
        }
        const QRect rect = area->rect();
        const double ratio = plot->devicePixelRatioF();
        if (pictureStale || pictureRect != rect || pictureX != X()->range() ||
            pictureY != Y()->range())
            MakePicture(rect, ratio);
        else
            Grow();
        if (picture.isNull())
            return;  // no room to draw in
        painter.drawImage(rect.topLeft(), picture);
        for (const Curve& c : curves)
            if (c.shown && c.tail.size() > 1)
                Stroke(painter, c, c.tail, c.sparse);
    }

    // A dense curve straight into the picture as vertical runs of pixels, one per pixel column
    // over all its segments there: a painter's strokes cost ten times as much for the same
    // pixels. Steps wider than a column, as at a gap, are left to the painter.
    void Runs(uchar* bits, const QRect& rect, double ratio, QPainter& painter, const Curve& c,
              const QPolygonF& line) {
        if (line.isEmpty())
            return;
        const QRgb rgb = c.colour.rgb() | 0xFF000000u;
        const int width = picture.width(), height = picture.height();
        const qsizetype stride = picture.bytesPerLine();
        const int thick = std::max(1, int(std::lround(ratio)));
        const double left = rect.left(), top = rect.top();
        // The column being gathered, in device pixels, and the span of y it covers so far.
        int column = 0, logical = 0;
        double high = 0, low = 0;
        // Up to the device column where the next point's run starts: on a finer screen a step
        // to the next whole pixel may span more device columns than a line's width.
        const auto flush = [&](int until) {
            const int from = std::max(0, FloorOf((high - top) * ratio));
            const int to = std::min(height - 1, FloorOf((low - top) * ratio));
            const int end = std::min(width, std::max(until, column + thick));
            for (int cx = std::max(0, column); cx < end; ++cx)
                for (int y = from; y <= to; ++y)
                    reinterpret_cast<QRgb*>(bits + y * stride)[cx] = rgb;
        };
        const auto start = [&](const QPointF& p) {
            logical = FloorOf(p.x());
            column = FloorOf((p.x() - left) * ratio);
            high = low = p.y();
        };
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(c.colour, 0));
        start(line[0]);
        for (qsizetype i = 1; i < line.size(); ++i) {
            const QPointF& q = line[i];
            const int at = FloorOf(q.x());
            int until = 0;
            if (std::abs(at - logical) <= 1) {
                // The segment stands in this column; q then starts its own if it is the next.
                high = q.y() < high ? q.y() : high;
                low = q.y() > low ? q.y() : low;
                until = FloorOf((q.x() - left) * ratio);
                if (until == column)
                    continue;
            } else {
                painter.drawLine(line[i - 1], q);
            }
            flush(until);
            start(q);
        }
        flush(0);
    }

    void MakePicture(const QRect& rect, double ratio) {
        picture = QImage(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        pictureRect = rect;
        pictureX = X()->range();
        pictureY = Y()->range();
        pictureStale = false;
        if (picture.isNull())
            return;
        uchar* bits = picture.bits();
        QPainter painter(&picture);
        painter.translate(-rect.topLeft());
        for (Curve& c : curves) {
            c.sparse = Sparse(c);
            c.tail.clear();
            c.settled = c.Size();
            if (!c.shown || c.Size() == 0)
                continue;
            const QPolygonF line = Trace(c, 0, c.Size(), false);
            if (c.sparse)
                Stroke(painter, c, line, true);
            else
                Runs(bits, rect, ratio, painter, c, line);
            c.last = line.isEmpty() ? QPointF() : line.back();
        }
    }

    // The points since the picture was made, as tails; long tails join the picture.
    void Grow() {
        if (picture.isNull())
            return;
        std::optional<QPainter> painter;
        for (Curve& c : curves) {
            if (c.settled == c.Size() || !c.shown)
                continue;
            if (c.sparse != Sparse(c)) {
                // Dots no more, or again: the picture is made again at the next redraw.
                pictureStale = true;
                plot->replot(QCustomPlot::rpQueuedReplot);
            }
            c.tail = Trace(c, c.settled, c.Size(), false);
            if (c.settled > 0)
                c.tail.prepend(c.last);
            if (c.tail.size() < kTailPoints)
                continue;
            if (!painter) {
                painter.emplace(&picture);
                painter->translate(-pictureRect.topLeft());
            }
            Stroke(*painter, c, c.tail, c.sparse);
            c.last = c.tail.back();
            c.tail.clear();
            c.settled = c.Size();
        }
    }

    // A title longer than its axis puts its unit on a second line, so it is never cut.
    void FitTitles() {
        const auto fit = [](QCPAxis* axis, const QString& title, int length) {
            const bool wrap = QFontMetrics(axis->labelFont()).horizontalAdvance(title) > length &&
                              title.contains(" (");
            axis->setLabel(wrap ? QString(title).replace(title.lastIndexOf(" ("), 1, "\n") : title);
        };
        // From the plot's own size: the axes are laid out after this, in the same redraw.
        fit(X(), xTitle, plot->width() - 160);
        fit(Y(), yTitle, plot->height() - 110);
    }

    // New points are drawn at the event loop's next turn, all at once.
    void Schedule() {
        if (scheduled)
            return;
        scheduled = true;
        QTimer::singleShot(0, &owner, [this] { Update(); });
    }

    void Update() {
        scheduled = false;
        // Only the curves' layer when nothing else changed.
        if (pictureStale || pictureRect != area->rect() || pictureX != X()->range() ||
            pictureY != Y()->range())
            plot->replot();
        else
            plot->layer("curves")->replot();
    }

    // The legend lists the entries shown while its height holds them, and counts the others
    // on its last line: one taller than its room draws none.
    void Relegend() {
        plot->legend->clearItems();
        std::vector<const Entry*> shown;
        for (const Entry& e : entries)
            if (e.shown)
                shown.push_back(&e);
        const size_t listed = shown.size() > legendRows ? legendRows - 1 : shown.size();
        for (size_t k = 0; k < listed; ++k)
            shown[k]->standIn->addToLegend();
        if (listed < shown.size()) {
            if (!more) {
                more = plot->addGraph();
                more->setPen(Qt::NoPen);
                more->removeFromLegend();
            }
            more->setName(QString("and %1 more").arg(shown.size() - listed));
            more->addToLegend();
        }
        plot->legend->setVisible(!shown.empty());
        for (const Entry& e : entries)
            Paint(e);
    }

    // The rows the legend has room for in the layout just made; the legend is made again, and
    // drawn at the next turn, when that changes what it lists.
    void FitLegend() {
        QCPLegend* legend = plot->legend;
        // A picture to save is laid out just before it is drawn: its legend is not made again
        // in between.
        if (legend->itemCount() == 0 || saving)
            return;
        // Beside the plot it has the axis rect's whole height; inside, the rect within the axes.
        const bool inside = legend->layout() == area->insetLayout();
        const QMargins outer = legend->layout() ? legend->layout()->margins() : QMargins();
        const int room = (inside ? area->rect() : area->outerRect()).height() - outer.top() -
                         outer.bottom() - legend->margins().top() - legend->margins().bottom() +
                         legend->rowSpacing();
        const int row = legend->item(0)->minimumOuterSizeHint().height() + legend->rowSpacing();
        const auto rows = size_t(std::max(1, room / std::max(1, row)));
        if (rows == legendRows)
            return;
        const auto shown = size_t(
            std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.shown; }));
        const bool changes = shown > std::min(rows, legendRows);
        legendRows = rows;
        if (changes) {
            Relegend();
            plot->replot(QCustomPlot::rpQueuedReplot);
        }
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
            if (!c.shown || c.Size() == 0)
                continue;
            const size_t after = FirstAtOrAfter(c, pointerX);
            for (size_t i : {after, after - 1}) {
                if (i >= c.Size())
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
    void Render(QCPPainter& painter, int width, int height, bool vector) {
        painter.setMode(QCPPainter::pmNoCaching);
        painter.setMode(QCPPainter::pmVectorized, vector);
        saving = true;
        plot->toPainter(&painter, width, height);
        saving = false;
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
    m->area->setRangeZoomFactor(0.8);
    // The curves on a layer of their own, drawn again alone when only they changed.
    plot->addLayer("curves", plot->layer("main"), QCustomPlot::limAbove);
    plot->layer("curves")->setMode(QCPLayer::lmBuffered);
    // The zoom rectangle shares the axes' buffer: a buffer of its own holds a whole picture of
    // the plot's size, for a rectangle drawn only while the mouse drags.
    plot->layer("overlay")->setMode(QCPLayer::lmLogical);
    new Impl::Layer(*m, plot);  // the plot's child, as every part of it
    m->X()->setTicker(m->xTicks);
    m->Y()->setTicker(m->yTicks);
    for (QCPAxis* axis : {m->X(), m->Y()}) {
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
    connect(plot, &QCustomPlot::beforeReplot, this, [this] { m->FitTitles(); });
    connect(plot, &QCustomPlot::afterLayout, this, [this] { m->FitLegend(); });
    connect(plot, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { m->Hover(event->position().toPoint()); });
    Fit(0.0, 1.0, 0.0, 1.0);
}

Plot::~Plot() {
    // The plot and its curves' layer go first: they call back into what they draw.
    delete m->plot;
}

void Plot::SetTitle(const QString& title) {
    m->title->setText(title);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

void Plot::SetAxisTitles(const QString& x, const QString& y) {
    m->xTitle = x;
    m->yTitle = y;
    m->FitTitles();
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

Plot::Axis Plot::XAxis() const {
    const QCPRange r = m->X()->range();
    return {r.lower, r.upper, m->xTicks->Step(r), m->xTitle};
}

Plot::Axis Plot::YAxis() const {
    const QCPRange r = m->Y()->range();
    return {r.lower, r.upper, m->yTicks->Step(r), m->yTitle};
}

void Plot::Fit(double xLow, double xHigh, double yLow, double yHigh) {
    if (m->zoomed)
        return;
    m->fitting = true;
    const auto [x0, x1] = RoundRange(xLow, xHigh);
    const auto [y0, y1] = RoundRange(yLow, yHigh);
    m->xTicks->fitted = RoundStep(xHigh - xLow);
    m->yTicks->fitted = RoundStep(yHigh - yLow);
    const bool same = m->X()->range() == QCPRange(x0, x1) && m->Y()->range() == QCPRange(y0, y1);
    m->X()->setRange(x0, x1);
    m->Y()->setRange(y0, y1);
    m->fitting = false;
    // New points within the range shown are drawn on their own, at a fraction of the cost.
    if (!same)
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
    if (!beside)
        return;
    // Out of the axis rect's inset into a column of its own, at its top.
    QCPLegend* legend = m->plot->legend;
    m->area->insetLayout()->take(legend);
    auto* side = new QCPLayoutGrid;
    m->plot->plotLayout()->addElement(1, 1, side);
    m->plot->plotLayout()->setColumnStretchFactor(1, 0.001);
    side->addElement(0, 0, legend);
    side->addElement(1, 0, new QCPLayoutElement(m->plot));
    side->setRowStretchFactor(0, 0.001);
    side->setMargins(QMargins(0, 12, 8, 12));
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
    Impl::Curve& c = m->curves.emplace_back();
    c.colour = colour;
    c.entry = entry;
    c.name = name;
    return int(m->curves.size()) - 1;
}

void Plot::Append(int curve, double x, double y) {
    Impl::Curve& c = m->curves.at(size_t(curve));
    m->Join(c, x);
    c.values.push_back(float(y));
    if (c.Size() == 1)
        ShowEntry(c.entry, true);
    m->Schedule();
}

void Plot::SetCurveShown(int curve, bool shown) {
    Impl::Curve& c = m->curves.at(size_t(curve));
    c.shown = shown;
    m->pictureStale = true;
    if (c.overlay)
        c.overlay->setVisible(shown);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

std::vector<Plot::CurveInfo> Plot::Curves() const {
    std::vector<CurveInfo> curves;
    for (const Impl::Curve& c : m->curves)
        curves.push_back(
            {c.name, c.colour, c.shown, c.Size(), size_t(m->Trace(c, 0, c.Size(), false).size())});
    return curves;
}

std::vector<QPointF> Plot::CurvePoints(int curve) const {
    const Impl::Curve& c = m->curves.at(size_t(curve));
    std::vector<QPointF> points;
    points.reserve(c.Size());
    for (size_t i = 0; i < c.Size(); ++i)
        points.emplace_back(c.X(i), c.values[i]);
    return points;
}

void Plot::SetOverlay(int curve, const std::vector<QPointF>& points) {
    Impl::Curve& c = m->curves.at(size_t(curve));
    if (!c.overlay) {
        c.overlay = m->plot->addGraph();
        c.overlay->removeFromLegend();
        c.overlay->setPen(QPen(c.colour, 1.5, Qt::DashLine));
        c.overlay->setVisible(c.shown);
    }
    QVector<QCPGraphData> data;
    for (const QPointF& p : points)
        data.append({p.x(), p.y()});
    c.overlay->data()->set(data);
    m->plot->replot(QCustomPlot::rpQueuedReplot);
}

std::vector<QPointF> Plot::OverlayPoints(int curve) const {
    const Impl::Curve& c = m->curves.at(size_t(curve));
    std::vector<QPointF> points;
    if (c.overlay)
        for (const QCPGraphData& d : *c.overlay->data())
            points.emplace_back(d.key, d.value);
    return points;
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
    m->pictureStale = true;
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
    m->Update();
}

size_t Plot::Bytes() const {
    size_t bytes = 0;
    for (const auto& weak : m->columns)
        if (auto column = weak.lock())
            bytes += column->Bytes();
    for (const Impl::Curve& c : m->curves)
        bytes += c.values.Bytes() + size_t(c.tail.capacity()) * sizeof(QPointF);
    return bytes + size_t(m->picture.sizeInBytes());
}

}  // namespace sorvain
