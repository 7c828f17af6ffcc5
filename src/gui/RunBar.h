#pragma once

#include <array>
#include <memory>

#include <QTimer>
#include <QWidget>

#include "app/SessionSnapshot.h"

class QLabel;
class QPushButton;
class QSlider;

namespace sorvain {

class PicturePanel;
class Prompts;
class SessionWorker;

// A run opened from its data file in place of the instrument's frames: its name, a slider over
// its captures and play/pause. The picture shows the chip frames of the capture chosen; the
// plot and the regions heard the whole run when it opened. Hidden while no run is open.
class RunBar : public QWidget {
    Q_OBJECT
  public:
    RunBar(SessionWorker& worker, Prompts& prompts, PicturePanel& picture, QWidget* parent);

    // File > "Open run...": asks for the file and opens it.
    void Open();
    // Shows capture (1..the run's captures) in the picture.
    void ShowCapture(int capture);
    int Capture() const;
    bool Playing() const { return m_timer.isActive(); }

  signals:
    // The file of the run now open; empty when the instrument's frames are back.
    void runChanged(const QString& file);

  private:
    void OnSnapshot(const SessionSnapshot& snapshot);
    void Draw();
    void SetPlaying(bool on);

    SessionWorker& m_worker;
    Prompts& m_prompts;
    PicturePanel& m_picture;
    std::shared_ptr<const RecordedRun> m_run;
    std::array<bool, 4> m_flips{};
    int m_contrast = 0;
    QLabel* m_name;
    QSlider* m_slider;
    QLabel* m_position;
    QPushButton* m_play;
    QTimer m_timer;
};

}  // namespace sorvain
