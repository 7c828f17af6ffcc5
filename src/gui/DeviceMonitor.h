#pragma once

#include <set>
#include <string>

#include <QObject>
#include <QTimer>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace sorvain {

// Reports HID interfaces coming and going: from udev's events where a udev daemon runs,
// otherwise by looking at the hidraw device nodes every two seconds.
class DeviceMonitor : public QObject {
    Q_OBJECT
  public:
    explicit DeviceMonitor(QObject* parent);
    ~DeviceMonitor() override;

  signals:
    void arrived();
    void removed();

  private:
    bool StartUdev();
    void OnUdevEvent();
    void Poll();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_poll;
    std::set<std::string> m_nodes;
};

}  // namespace sorvain
