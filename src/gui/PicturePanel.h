#pragma once

#include <array>
#include <vector>

#include <QWidget>

class QCheckBox;
class QImage;
class QLabel;
class QSlider;

namespace sorvain {

class ContrastBar;
class FrameFeed;
class ImageView;
struct ChipValues;

// The picture with what helps to read it: the pointer's read-out, the grey scale of the
// contrast in use, "Auto contrast" and the flagged pixels of each chip's last frame.
class PicturePanel : public QWidget {
    Q_OBJECT
  public:
    PicturePanel(FrameFeed& feed, QWidget* parent);

    ImageView& View() const { return *m_view; }
    // Follows the contrast slider: its value, and a preview of the picture while it is dragged.
    void WatchSlider(QSlider* slider);
    void SetFlips(const std::array<bool, 4>& flips);
    // A picture drawn elsewhere, of a run opened from its file, with its chips' values.
    void ShowFrames(const QImage& image, const std::vector<ChipValues>& chips);

  private:
    void OnChip(const ChipValues& chip);
    void ShowDivisor();

    ImageView* m_view;
    QLabel* m_readOut;
    ContrastBar* m_bar;
    QCheckBox* m_auto;
    QLabel* m_flagged;
    QLabel* m_contrastValue;
    QSlider* m_slider = nullptr;
};

}  // namespace sorvain
