#pragma once

#include <array>

#include <QWidget>

#include "app/SessionSnapshot.h"
#include "gui/SessionWorker.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSlider;

namespace sorvain {

class ImageView;
class PicturePanel;
class OutputBox;
class Prompts;
struct ImageControls;

// The "Image window" tab: capture controls, the chips' picture, the output box, kinetic
// series, the frame log and image files.
class ImageWindowPage : public QWidget {
    Q_OBJECT
  public:
    ImageWindowPage(SessionWorker& worker, Prompts& prompts, QWidget* parent);

    // F5, Ctrl+K, Ctrl+T and Ctrl+S for the whole window.
    void AddWindowShortcuts(QWidget* window);
    OutputBox& Output() const { return *m_output; }
    ImageView& Picture() const;
    PicturePanel& Panel() const { return *m_view; }

  private:
    void ShowControls(const ImageControls& controls);
    void OnSnapshot(const SessionSnapshot& snapshot);
    void OnContrastAction(int action);
    void OnClearBuffer();
    void OnSaveImage();
    void OnDisplayProperties();
    void EnableCaptureButtons();
    void NoteFiles(const SessionSnapshot& before, const SessionSnapshot& now);

    SessionWorker& m_worker;
    Prompts& m_prompts;
    SessionSnapshot m_snapshot;
    std::array<QCheckBox*, 4> m_channels{};
    QRadioButton* m_lowGain;
    QRadioButton* m_highGain;
    QRadioButton* m_frame12;
    QRadioButton* m_frame24;
    QCheckBox* m_pipeline;
    QSlider* m_contrast;
    QCheckBox* m_log;
    QPushButton* m_capture;
    QPushButton* m_startKinetic;
    QPushButton* m_stopKinetic = nullptr;
    QPushButton* m_save;
    bool m_capturing = false;    // a chip exchange of a capture runs
    bool m_seriesEnded = false;  // since the last snapshot
    bool m_seriesAveraged = false;
    QCheckBox* m_dataFiles;
    PicturePanel* m_view;
    OutputBox* m_output;
};

}  // namespace sorvain
