#pragma once

#include <array>
#include <functional>

#include <QDialog>

#include "acquisition/RegionGrid.h"
#include "gui/RegionFeed.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

namespace sorvain {

// "Grid": rows x columns regions per chip, from an origin at a pitch, each a box or the circle
// in it, previewed with the regions in use as the values change. A grid that cannot be laid
// (it leaves the frame, takes a name in use) says why, and OK waits for one that can.
class GridDialog : public QDialog {
    Q_OBJECT
  public:
    // The grid goes beside the regions in use, on their frame size, or on frameSize when none
    // were put in use;
    // preview is handed the regions the grid would leave in use, or those in use while it
    // cannot be laid.
    GridDialog(RegionSetPtr inUse, int frameSize, std::function<void(RegionSetPtr)> preview,
               QWidget* parent);

    RegionGrid Grid() const;

  private:
    void Update();

    RegionSetPtr m_inUse;
    int m_frameSize;
    std::function<void(RegionSetPtr)> m_preview;
    std::array<QCheckBox*, 4> m_chips;
    QSpinBox* m_rows;
    QSpinBox* m_cols;
    QSpinBox* m_originRow;
    QSpinBox* m_originCol;
    QSpinBox* m_pitchRows;
    QSpinBox* m_pitchCols;
    QSpinBox* m_sizeRows;
    QSpinBox* m_sizeCols;
    QComboBox* m_shape;
    QLabel* m_problem;
    QDialogButtonBox* m_buttons;
};

}  // namespace sorvain
