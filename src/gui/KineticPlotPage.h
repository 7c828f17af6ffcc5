#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QWidget>

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QValueAxis;

namespace sorvain {

class FrameFeed;
class Prompts;
struct ChipValues;

// The "Kinetic plot" tab: each chip's frame average against the seconds since the first frame
// plotted, one line per chip, growing as frames arrive, from single captures and series alike.
class KineticPlotPage : public QWidget {
    Q_OBJECT
  public:
    KineticPlotPage(FrameFeed& feed, Prompts& prompts, QWidget* parent);

    void Clear();
    // Chip 1..4's points so far.
    QList<QPointF> Points(int chip) const;
    // A header line, then one line per point: seconds, chip, average, tab-separated.
    QString DataText() const;
    // Writes the plot as PNG; false with the writer's reason in the read-out.
    bool SavePlot(const QString& path);

  private:
    void OnChip(const ChipValues& chip);
    void OnSave();
    void Fit();

    Prompts& m_prompts;
    QChart* m_chart;
    QChartView* m_view;
    QValueAxis* m_time;
    QValueAxis* m_average;
    std::array<QLineSeries*, 4> m_series{};
    QLabel* m_readOut;
    std::optional<double> m_origin;
    // The points' bounds: the last time and the lowest and highest average.
    double m_right = 1.0;
    double m_low = 0.0;
    double m_high = 1.0;
    bool m_anyPoint = false;
};

}  // namespace sorvain
