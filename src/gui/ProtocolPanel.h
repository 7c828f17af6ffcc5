#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "frontend/ProtocolFile.h"
#include "output/RunFolder.h"

class QLabel;
class QMenu;
class QTableWidget;

namespace sorvain {

class KineticPlotPage;
class Prompts;
class SessionWorker;

// The "Protocol" tab and menu: a protocol opened from its file, its steps with each one's
// state, the time left of the whole run and of the step, and the running step's plot. The run
// itself happens on the session's thread; the tab follows its manifest.
class ProtocolPanel : public QWidget {
    Q_OBJECT
  public:
    ProtocolPanel(SessionWorker& worker, Prompts& prompts, QWidget* parent);
    ~ProtocolPanel() override;

    // Open, Run, Stop and "New from current settings".
    void AddActions(QMenu& menu);
    // Reads the protocol; a refusal is shown and the protocol open is kept.
    bool Open(const QString& path);
    void Run();
    void Stop();
    void NewFromCurrentSettings();

    bool Running() const { return m_running; }
    // Each step's state as the manifest last said it.
    QStringList States() const;
    QString Folder() const { return m_folder; }
    QString TimeLeftText() const;

  signals:
    // A run ended; its folder.
    void finished(const QString& folder);

  private:
    struct Link;  // what the run on the session's thread shares with the tab
    void OnProgress(const RunManifest& manifest, size_t step);
    void OnEnded(const QString& folder, const QString& error);
    void ShowSteps();
    void Ask(const QString& text);
    double PlannedSeconds(size_t step) const;

    SessionWorker& m_worker;
    Prompts& m_prompts;
    std::optional<Protocol> m_protocol;
    std::shared_ptr<Link> m_link;
    QLabel* m_name;
    QTableWidget* m_steps;
    QLabel* m_left;
    KineticPlotPage* m_plot;
    QTimer m_tick;
    QElapsedTimer m_stepClock;
    RunManifest m_manifest;
    size_t m_current = 0;
    bool m_running = false;
    QString m_folder;
};

}  // namespace sorvain
