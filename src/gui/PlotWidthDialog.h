#pragma once

#include <QDialog>
#include <QSize>

class QLabel;
class QSpinBox;

namespace sorvain {

// Asks how wide a saved PNG of the plot is, in pixels; its height keeps the plot's shape and
// everything on it grows with it, as at a higher resolution.
class PlotWidthDialog : public QDialog {
    Q_OBJECT
  public:
    // onScreen: the plot's size as it is drawn now, the width offered at first.
    PlotWidthDialog(QSize onScreen, QWidget* parent);

    QSpinBox* Width() const { return m_width; }
    // The picture's size for the chosen width.
    QSize Picture() const;

  private:
    void ShowHeight();

    QSize m_onScreen;
    QSpinBox* m_width;
    QLabel* m_height;
};

}  // namespace sorvain
