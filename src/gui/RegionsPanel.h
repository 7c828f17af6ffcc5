#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "gui/RegionFeed.h"

class QChart;
class QComboBox;
class QLineSeries;
class QMenu;
class QTableWidget;
class QValueAxis;

namespace sorvain {

class FitTable;
class ImageView;
class Prompts;
class SessionWorker;

// The "Regions" tab: the regions of interest in use with each one's latest figure, and a curve
// per region over the series, coloured like its outline on the picture, of its mean, its mean
// less the background, or dF/F0 as the switch says. Regions are drawn on the picture: drag over
// a chip's pixels to draw one, click to select, Delete to remove, double-click to rename; or
// lay a grid of them. Beside them, their fits as the frames come in.
class RegionsPanel : public QWidget {
    Q_OBJECT
  public:
    RegionsPanel(SessionWorker& worker, ImageView& picture, Prompts& prompts, QWidget* parent);

    // Load, save and the backgrounds, for the File menu.
    void AddActions(QMenu& menu);
    // "Grid...", for the Regions menu.
    void AddGridAction(QMenu& menu);
    // Asks for a grid of regions, previewed on the picture, and adds it.
    void AskForGrid();
    FitTable& Fits() const { return *m_fits; }
    enum class Figure { Mean, MeanMinusBackground, Dff0 };
    void ShowFigure(Figure figure);
    // The curve of the region of that name; null when it has none.
    QLineSeries* Curve(const QString& name) const;
    // The regions' names as the table lists them.
    QStringList Names() const;
    // A new series starts the curves over.
    void Restart();

  private:
    void OnRegions(const RegionSetPtr& set);
    void OnReadings(const std::vector<RegionReading>& readings);
    void OnDrawn(int chip, int width, const QRect& pixels);
    void Rename(const QString& name);
    void Remove(const QString& name);
    void Load();
    void Save();
    void Apply(RegionSet set);
    // Builds every curve again from the readings so far, for a new set or figure.
    void Redraw();
    // One reading onto the curve of the region in table row row.
    void Add(int row, QLineSeries* line, const RegionReading& reading);
    void FitAxes();
    std::optional<double> Value(const RegionReading& reading) const;

    SessionWorker& m_worker;
    ImageView& m_picture;
    Prompts& m_prompts;
    RegionSetPtr m_set;
    QComboBox* m_figure;
    QTableWidget* m_table;
    FitTable* m_fits;
    int m_frameSize = 12;  // in force, for a grid laid without regions
    QChart* m_chart;
    QValueAxis* m_time;
    QValueAxis* m_value;
    std::map<QString, QLineSeries*> m_curves;
    std::map<QString, std::vector<RegionReading>> m_history;
    struct Bounds {
        double left = 0.0;
        double right = 1.0;
        double low = 0.0;
        double high = 1.0;
    };
    std::optional<Bounds> m_bounds;  // of the points shown
};

}  // namespace sorvain
