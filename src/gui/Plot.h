#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

namespace sorvain {

// A plot of curves against time for the window's pages: curves of points in a colour, legend
// entries that stand for one or more curves, bands of a spread, zoom by a dragged rectangle or
// the wheel, and pictures of itself. What is drawn is reduced to the screen's resolution (the
// lowest and highest value per pixel column), so a day-long series redraws as fast as a short
// one; the SVG and PDF pictures draw every point. The plotting library stays behind this class.
class Plot : public QWidget {
    Q_OBJECT
  public:
    explicit Plot(QWidget* parent);
    ~Plot() override;

    struct Axis {
        double low = 0.0;
        double high = 1.0;
        double step = 1.0;  // between ticks, 1, 2 or 5 times a power of ten
        QString title;
    };
    void SetTitle(const QString& title);
    void SetAxisTitles(const QString& x, const QString& y);
    Axis XAxis() const;
    Axis YAxis() const;
    // Shows low..high of each axis with its ends on whole round steps, unless the user zoomed.
    void Fit(double xLow, double xHigh, double yLow, double yHigh);
    bool Zoomed() const;
    // Shows that part as the user's zoom would.
    void ZoomTo(double xLow, double xHigh, double yLow, double yHigh);
    // Forgets the user's zoom; the next Fit shows everything again.
    void ResetZoom();
    // The tick labels as drawn last, left to right or bottom to top.
    QStringList TickLabels(Qt::Orientation axis) const;

    // The legend sits inside the plot's top right, or beside it on the right.
    void SetLegendBeside(bool beside);
    // An entry stands for the curves given it; it shows once one of them has a point.
    int AddEntry(const QString& name, const QColor& colour);
    void ShowEntry(int entry, bool shown);
    // A greyed entry stands for hidden curves and stays to be clicked.
    void GreyEntry(int entry, bool greyed);
    QStringList Entries() const;  // the names of the entries shown, top to bottom
    // An entry's place on the drawing's surface, for a click.
    QRect EntryRect(int entry) const;

    // A curve with dots at its points; entry -1 gives it an entry of its own.
    int AddCurve(const QString& name, const QColor& colour, int entry = -1);
    void Append(int curve, double x, double y);
    void SetCurveShown(int curve, bool shown);
    struct CurveInfo {
        QString name;
        QColor colour;
        bool shown;
        size_t points;
        size_t drawn;  // points drawn on screen for them
    };
    std::vector<CurveInfo> Curves() const;
    // The points as held, in single precision: what the plot draws, not the measures.
    std::vector<QPointF> CurvePoints(int curve) const;
    // An extra line drawn over a curve in its colour, dashed, hidden with it (a fit, say).
    void SetOverlay(int curve, const std::vector<QPointF>& points);
    // That line's points; none without one.
    std::vector<QPointF> OverlayPoints(int curve) const;
    // A rectangle of a spread from..to by low..high with a dashed line at mean, in a pale
    // colour; the pointer over it reads readOut.
    int AddBand(double from, double to, double low, double high, double mean, const QColor& colour,
                const QString& readOut);
    void SetBandShown(int band, bool shown);
    struct BandInfo {
        double from, to, low, high, mean;
        QColor colour;
        bool shown;
        QString readOut;
    };
    std::vector<BandInfo> Bands() const;
    // Removes every curve, band and zoom; entries stay, not shown.
    void Clear();

    // Where a point of the plot is on the drawing's surface.
    QPoint PixelOf(double x, double y) const;
    // The drawing's size on screen.
    QSize DrawingSize() const;
    // Writes PNG (pngWidth wide, everything grown with it; 0 for as on screen), SVG or PDF (a
    // page the size of the plot) by the path's suffix; the writer's reason, or empty.
    QString Write(const QString& path, int pngWidth) const;
    // Brings what is drawn up to date now rather than at the event loop's next turn.
    void Redraw();
    // Bytes held for the curves: the points and what is drawn of them.
    size_t Bytes() const;

  signals:
    void entryClicked(int entry);
    // The pointer is near a curve's point (curve -1: near none) or over a band (band -1).
    void curveHovered(int curve, double x, double y);
    void bandHovered(int band);

  private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace sorvain
