#pragma once

#include <array>

#include <QWidget>

#include "gui/RegionFeed.h"

class QCheckBox;
class QTableWidget;

namespace sorvain {

class SessionWorker;

// The regions' fits as the session makes them while frames arrive: a row per region and model
// with its parameters, their standard errors, R² and the points used, or why no fit was made.
// Ticks choose the models; the figure fitted is the one the curves show. A right-click copies
// the table, tab-separated with its header.
class FitTable : public QWidget {
    Q_OBJECT
  public:
    FitTable(SessionWorker& worker, QWidget* parent);

    // The models' ticks, for the page's row of controls.
    QWidget& Choices() const { return *m_choices; }
    // The figure the curves show; the session fits it from now on. False when it was already.
    bool SetQuantity(FitQuantity quantity);
    // The table as it is copied: a header line, then a line per row, tab-separated.
    QString Text() const;
    // The fits shown last.
    const RegionFitsReading& Shown() const { return m_shown; }

  signals:
    void shown(const sorvain::RegionFitsReading& fits);

  private:
    void Show(const RegionFitsReading& fits);
    // Posts the ticked models and the figure as the session's fit options.
    void Choose();
    void Copy();

    SessionWorker& m_worker;
    QWidget* m_choices;
    std::array<QCheckBox*, 3> m_models;  // linear, exponential, threshold
    FitQuantity m_quantity = FitQuantity::Mean;
    QTableWidget* m_table;
    RegionFitsReading m_shown;
};

}  // namespace sorvain
