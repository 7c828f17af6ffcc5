#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "gui/RegionColours.h"
#include "gui/RegionFeed.h"

class QComboBox;
class QLabel;
class QMenu;
class QTableWidget;

namespace sorvain {

class FitTable;
class ImageView;
class Plot;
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
    // The curve of the region of that name on the plot; empty when it has none.
    std::optional<int> Curve(const QString& name) const;
    Plot& Drawing() const { return *m_plot; }
    // The regions' names as the table lists them.
    QStringList Names() const;
    // A new series starts the curves over.
    void Restart();
    // The regions in use are kept in that file for the next start, and those it holds now are
    // put in use; after the worker started.
    void KeepIn(const QString& path);

  signals:
    // A background was taken: which chips have one and where it came from, for the status bar.
    void backgroundTaken(const QString& line);

  private:
    void OnRegions(const RegionSetPtr& set);
    void OnReadings(const std::vector<RegionReading>& readings);
    void OnDrawn(int chip, int width, const QRect& pixels);
    void Rename(const QString& name);
    void Remove(const QString& name);
    void Load();
    void Save();
    void Apply(RegionSet set);
    // Outlines set on the picture, which is the set in use or one not yet in use.
    void Preview(const RegionSetPtr& set);
    // Builds every curve again from the readings so far, for a new set or figure.
    void Redraw();
    // One reading onto the curve of the region in table row row.
    void Add(int row, int curve, const RegionReading& reading);
    void FitAxes();
    // Over each curve its exponential fit where one was made, else its linear fit.
    void DrawFits();
    std::optional<double> Value(const RegionReading& reading) const;
    // A figure as the table and the read-out write it, marked when F0 is within the noise.
    QString Text(const RegionReading& reading) const;

    SessionWorker& m_worker;
    ImageView& m_picture;
    Prompts& m_prompts;
    RegionSetPtr m_set;
    QComboBox* m_figure;
    QTableWidget* m_table;
    FitTable* m_fits;
    std::optional<RegionFitsReading> m_lines;  // the fits drawn, of the figure shown
    int m_frameSize = 12;                      // in force, for a grid laid without regions
    QLabel* m_readOut;
    QString m_keptIn;
    Plot* m_plot;
    RegionColours m_colours;
    std::map<QString, int> m_curves;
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
