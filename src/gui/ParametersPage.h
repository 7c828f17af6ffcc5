#pragma once

#include <array>

#include <QWidget>

#include "app/SessionSnapshot.h"

class QComboBox;
class QLineEdit;

namespace sorvain {

class Prompts;
class SessionWorker;

// The "Parameters" tab: integration times, binning, the kinetic and channel map dialogs,
// "Save config" and the sensor temperature.
class ParametersPage : public QWidget {
    Q_OBJECT
  public:
    ParametersPage(SessionWorker& worker, Prompts& prompts, QWidget* parent);

  private:
    void OnSetIntTime(int channel);
    void OnKineticProperties();
    void OnChannelMap();

    SessionWorker& m_worker;
    Prompts& m_prompts;
    SessionSnapshot m_snapshot;
    std::array<QLineEdit*, 4> m_intTimes{};
    std::array<QComboBox*, 4> m_binning{};
    QLineEdit* m_temperature;
};

}  // namespace sorvain
