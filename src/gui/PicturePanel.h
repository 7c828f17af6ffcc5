#pragma once

#include <QWidget>

#include "acquisition/PictureContent.h"

class QCheckBox;
class QImage;
class QLabel;
class QSlider;

namespace sorvain {

class ContrastBar;
class ImageView;

// The picture with what helps to read it: the pointer's read-out, the grey scale of the
// contrast in use, "Auto contrast" and the marked pixels of each frame the picture shows.
class PicturePanel : public QWidget {
    Q_OBJECT
  public:
    explicit PicturePanel(QWidget* parent);

    ImageView& View() const { return *m_view; }
    // Follows the contrast slider: its value, and a preview of the picture while it is dragged.
    void WatchSlider(QSlider* slider);
    // The session's picture and what it shows, as one repaint handed them over.
    void ShowPicture(const QImage& image, const sorvain::PictureContent& content);

  private:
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
