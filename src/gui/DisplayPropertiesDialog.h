#pragma once

#include <array>

#include <QDialog>

#include "sensor/DisplayOptions.h"

class QCheckBox;

namespace sorvain {

// "Display Properties": the image flips and the text switches of the output box.
class DisplayPropertiesDialog : public QDialog {
    Q_OBJECT
  public:
    DisplayPropertiesDialog(const DisplayOptions& options, QWidget* parent);

    // The boxes in configuration-key order: flips 1-4, then the five text switches.
    const std::array<QCheckBox*, 9>& Boxes() const { return m_boxes; }
    DisplayOptions Options() const;

  private:
    std::array<QCheckBox*, 9> m_boxes{};
};

}  // namespace sorvain
