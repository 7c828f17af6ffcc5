#pragma once

#include <optional>

#include <QDialog>

class QLineEdit;

namespace sorvain {

class Prompts;

// "Set Pixel Integration Time": one time in ms, checked on OK; a refused entry keeps the
// dialog open with the reason shown.
class IntTimeDialog : public QDialog {
    Q_OBJECT
  public:
    IntTimeDialog(Prompts& prompts, float current, QWidget* parent);

    QLineEdit* Edit() const { return m_edit; }
    // The accepted time; set only once OK passed the check.
    std::optional<float> Value() const { return m_value; }

    void accept() override;

  private:
    Prompts& m_prompts;
    QLineEdit* m_edit;
    std::optional<float> m_value;
};

}  // namespace sorvain
