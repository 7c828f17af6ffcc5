#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

class QLabel;

namespace sorvain {

class FrameFeed;
class Plot;
class Prompts;
struct ChipValues;

// The "Kinetic plot" tab: each chip's frame average against the seconds since the first frame
// plotted, growing as frames arrive. Each series, and each single capture, is a curve of its own
// in its chip's colour; the legend names the chips that delivered frames, and a click on an
// entry hides or shows that chip's curves. When a series ends, each chip's mean +- SD of its frame
// means lies over the series' time span as a band in its colour. Drag a rectangle or turn the
// wheel to zoom.
class KineticPlotPage : public QWidget {
    Q_OBJECT
  public:
    KineticPlotPage(FrameFeed& feed, Prompts& prompts, QWidget* parent);

    void Clear();
    // A series begins: its frames join one curve per chip until the next run.
    void BeginSeries();
    // A capture begins; outside a series it is a run, and curve, of its own.
    void BeginCapture();
    void EndSeries();
    // Chip 1..4's points so far, all runs one after the other.
    QList<QPointF> Points(int chip) const;
    // Chip 1..4's curves, one per run it delivered in.
    int Curves(int chip) const;
    // A header line, then one line per point: seconds, chip, average, tab-separated.
    QString DataText() const;
    // Writes the plot as PNG (pngWidth pixels wide, or as on screen for 0), SVG or PDF, or its
    // points as CSV, by the path's suffix; false with the writer's reason in the read-out.
    bool SavePlot(const QString& path, int pngWidth = 0);
    Plot& Drawing() const { return *m_plot; }

  signals:
    // Where a plot went, for the status bar.
    void saved(const QString& path);

  private:
    // A series, or a single capture, of one chip: its points as measured and its curve.
    struct Run {
        int chip;  // 1..4
        int curve;
        std::vector<QPointF> points;
    };
    // A series' mean +- SD of one chip, with its read-out.
    struct Band {
        int chip;  // 1..4
        int band;
        QString readOut;
    };
    void OnChip(const ChipValues& chip);
    void OnSpread(int chip, int frames, double mean, double sd);
    void Grow(double x, double low, double high);
    QString WriteFile(const QString& path, int pngWidth);
    void OnSave();
    void Fit();
    void ShowChip(int chip, bool shown);

    Prompts& m_prompts;
    Plot* m_plot;
    std::vector<Run> m_runs;
    std::vector<Band> m_bands;
    std::array<int, 4> m_run{-1, -1, -1, -1};  // the running run of each chip, once it has one
    std::array<int, 4> m_entry{};              // each chip's legend entry
    std::array<bool, 4> m_hidden{};
    bool m_inSeries = false;
    QLabel* m_readOut;
    std::optional<double> m_origin;
    // The points' bounds: the last time and the lowest and highest average.
    double m_right = 1.0;
    double m_low = 0.0;
    double m_high = 1.0;
    bool m_anyPoint = false;
};

}  // namespace sorvain
