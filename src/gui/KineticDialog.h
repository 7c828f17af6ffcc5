#pragma once

#include <QDialog>

class QLineEdit;

namespace sorvain {

class Prompts;

// "Set Kinetic Capture Parameters": the series' interval and frame count, checked on OK.
class KineticDialog : public QDialog {
    Q_OBJECT
  public:
    KineticDialog(Prompts& prompts, int interval, int maxCount, QWidget* parent);

    QLineEdit* IntervalEdit() const { return m_interval; }
    QLineEdit* CountEdit() const { return m_count; }
    // Valid once the dialog was accepted.
    int Interval() const { return m_intervalValue; }
    int MaxCount() const { return m_countValue; }

    void accept() override;

  private:
    Prompts& m_prompts;
    QLineEdit* m_interval;
    QLineEdit* m_count;
    int m_intervalValue;
    int m_countValue;
};

}  // namespace sorvain
