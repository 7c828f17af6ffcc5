#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>

class QLabel;
class QTabWidget;

namespace sorvain {

class ImageWindowPage;
class KineticPlotPage;
class ParametersPage;
class ProtocolPanel;
class RegionsPanel;
class RunBar;
class Prompts;
class SessionWorker;
class StatusArea;

// The main window: "Open KDR70 Device", the device and calibration status lines and the two
// pages. The session's message boxes appear here without holding the session up.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(SessionWorker& worker, Prompts& prompts);

    ImageWindowPage& ImagePage() const { return *m_imagePage; }
    ParametersPage& Parameters() const { return *m_parameters; }
    KineticPlotPage& Plot() const { return *m_plot; }
    RegionsPanel& Regions() const { return *m_regions; }
    RunBar& Run() const { return *m_run; }
    ProtocolPanel& Protocol() const { return *m_protocol; }
    QTabWidget& Tabs() const { return *m_tabs; }
    StatusArea& Status() const { return *m_status; }

  private:
    void ShowAbout();
    void ShowBusy(bool busy);

    SessionWorker& m_worker;
    Prompts& m_prompts;
    QLabel* m_deviceStatus;
    QLabel* m_calibrationStatus;
    QTabWidget* m_tabs;
    ImageWindowPage* m_imagePage;
    ParametersPage* m_parameters;
    StatusArea* m_status;
    KineticPlotPage* m_plot;
    RegionsPanel* m_regions;
    RunBar* m_run;
    QLabel* m_runStatus;
    ProtocolPanel* m_protocol;
    QString m_firmware;
    bool m_busy = false;
    QTimer m_busyDelay;  // short exchanges should not make the window flicker
};

}  // namespace sorvain
