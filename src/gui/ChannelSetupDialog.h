#pragma once

#include <array>

#include <QDialog>

#include "sensor/ParamPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace sorvain {

class Prompts;

// "Channel Setup": the two rows of the channel map and the remap switch. The rows' times are
// shown only; a shown time out of range blocks OK, so the dialog can only be cancelled.
class ChannelSetupDialog : public QDialog {
    Q_OBJECT
  public:
    ChannelSetupDialog(Prompts& prompts, const ChannelMap& map, std::array<float, 2> intTimes,
                       QWidget* parent);

    struct Row {
        QComboBox* channel;
        QComboBox* chip;
        QComboBox* led;
        QLineEdit* intTime;
    };
    const Row& RowControls(int row) const { return m_rows[row]; }  // row 0 or 1
    QCheckBox* RemapBox() const { return m_remap; }
    // The map as the dialog holds it.
    ChannelMap Map() const;

    void accept() override;

  private:
    Prompts& m_prompts;
    std::array<Row, 2> m_rows;
    std::array<float, 2> m_intTimes;
    QCheckBox* m_remap;
};

}  // namespace sorvain
