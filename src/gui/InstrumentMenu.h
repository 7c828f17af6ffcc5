#pragma once

#include <vector>

#include <QMenu>

#include "protocol/Transport.h"

class QActionGroup;

namespace sorvain {

class SessionWorker;

// "Instrument": the instruments attached as the session's thread last looked them up (at the
// start, at every arrival or removal and every choice), filled before the menu shows, so it
// works during a capture and keys typed at once land on the entries they mean. Picking one opens
// it from then on, also after it is unplugged and plugged back. A transport with simulation
// controls adds its cable, its faults and its chip count.
class InstrumentMenu : public QMenu {
    Q_OBJECT
  public:
    InstrumentMenu(SessionWorker& worker, QWidget* parent);

  private:
    void Fill();
    // Plug, faults and chip count, when the transport offers them.
    void AddSimulationEntries();

    SessionWorker& m_worker;
    QActionGroup* m_choices;  // the entries of one opening; clear() deletes them
};

}  // namespace sorvain
