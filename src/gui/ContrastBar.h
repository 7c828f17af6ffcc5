#pragma once

#include <QWidget>

namespace sorvain {

// A grey ramp with the corrected values that its ends stand for under a contrast divisor.
class ContrastBar : public QWidget {
    Q_OBJECT
  public:
    explicit ContrastBar(QWidget* parent);

    void SetDivisor(int divisor);
    int Divisor() const { return m_divisor; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_divisor = 16;
};

}  // namespace sorvain
