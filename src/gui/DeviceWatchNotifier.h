#pragma once

#include <memory>

#include <QObject>
#include <QTimer>

#include "protocol/DeviceWatch.h"

namespace sorvain {

// Lets the event loop of the thread it lives on drive a device watch: a socket notifier on its
// descriptor, a timer for its polling.
class DeviceWatchNotifier : public QObject {
  public:
    DeviceWatchNotifier(std::unique_ptr<DeviceWatch> watch, QObject* parent);

  private:
    std::unique_ptr<DeviceWatch> m_watch;
    QTimer m_poll;
};

}  // namespace sorvain
