#pragma once

#include <vector>

#include <QMenu>

#include "protocol/Transport.h"

class QActionGroup;

namespace sorvain {

class SessionWorker;

// "Instrument": the instruments attached now, looked up on the session's thread each time the
// menu opens; picking one opens it from then on, also after it is unplugged and plugged back.
// A transport with simulation controls adds its cable, its faults and its chip count.
class InstrumentMenu : public QMenu {
    Q_OBJECT
  public:
    InstrumentMenu(SessionWorker& worker, QWidget* parent);

  private:
    void Fill(const std::vector<HidInterfaceInfo>& found, const std::string& chosen);
    // Plug, faults and chip count, when the transport offers them.
    void AddSimulationEntries();

    SessionWorker& m_worker;
    QActionGroup* m_choices;  // the entries of one opening; clear() deletes them
};

}  // namespace sorvain
