/*
 * Lays out the picture view with its read-out, contrast bar, auto contrast box and pixel counts,
 * and keeps the contrast shown in step with the picture. A new picture goes to the view first,
 * then its per-chip counts become one line of text. Slider signals, the check box and each new
 * picture all end in ShowDivisor, which works out the divisor afresh from the widgets' present
 * state, so no copy of it is stored here.
 */
#include "gui/PicturePanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QSlider>
#include <QVBoxLayout>

#include "acquisition/ChipImage.h"
#include "gui/ContrastBar.h"
#include "gui/ImageView.h"

namespace sorvain {

PicturePanel::PicturePanel(QWidget* parent)
    : QWidget(parent),
      m_view(new ImageView(this)),
      m_readOut(new QLabel(this)),
      m_bar(new ContrastBar(this)),
      m_auto(new QCheckBox("Auto contrast", this)),
      m_flagged(new QLabel(this)),
      m_contrastValue(new QLabel(this)) {
    m_view->setObjectName("picture");
    m_readOut->setObjectName("readOut");
    m_readOut->setToolTip("The cell under the pointer");
    m_readOut->setMinimumWidth(1);  // a long read-out must not widen the window
    m_bar->setObjectName("contrastBar");
    m_auto->setObjectName("autoContrast");
    m_auto->setToolTip("Show the brightest pixel of the last frames white (the screen only)");
    m_flagged->setObjectName("flaggedPixels");
    m_flagged->setToolTip(
        "Saturated pixels (at the chip's full scale) and flagged ones (fine and coarse readings "
        "disagree), per chip, outlined in red on the picture");
    m_flagged->setWordWrap(true);
    // Two lines kept for it, so four chips' counts wrapping moves nothing above.
    m_flagged->setMinimumHeight(2 * m_flagged->fontMetrics().lineSpacing());
    m_contrastValue->setObjectName("contrastValue");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_readOut);
    layout->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    row->addWidget(m_auto);
    row->addWidget(m_contrastValue);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(m_flagged);

    connect(m_view, &ImageView::readOutChanged, m_readOut, &QLabel::setText);
    connect(m_auto, &QCheckBox::toggled, this, &PicturePanel::ShowDivisor);
    // No slider is watched yet, so this shows position 0 until WatchSlider is called.
    ShowDivisor();
}

// The slider stays its owner's: only a plain pointer is kept, and it must be valid whenever
// ShowDivisor runs. Three signals are needed: sliderMoved also comes during a drag when tracking
// is off, and sliderReleased ends the preview even if the value did not change.
void PicturePanel::WatchSlider(QSlider* slider) {
    m_slider = slider;
    connect(slider, &QSlider::valueChanged, this, &PicturePanel::ShowDivisor);
    connect(slider, &QSlider::sliderMoved, this, &PicturePanel::ShowDivisor);
    connect(slider, &QSlider::sliderReleased, this, &PicturePanel::ShowDivisor);
    ShowDivisor();
}

void PicturePanel::ShowPicture(const QImage& image, const PictureContent& content) {
    m_view->SetPicture(image, content);
    QStringList counts;
    QStringList averages;
    // Distinct frame counts: two chips both averaged over 16 frames give one entry and one common
    // sentence, while 16 and 8 give two entries and each chip is named with its own count.
    QSet<int> averagedFrames;
    for (const auto& shown : content.chips) {
        if (!shown)
            continue;
        const ChipFrameValue& frame = shown->frame;
        if (shown->SeriesAverage()) {
            averages << QString("chip %1 of %2 frames").arg(frame.chip).arg(shown->averagedFrames);
            averagedFrames << shown->averagedFrames;
        } else {
            counts << QString("chip %1: %2 / %3")
                          .arg(frame.chip)
                          .arg(frame.saturated)
                          .arg(frame.flagged);
        }
    }
    QStringList lines;
    if (!counts.isEmpty())
        lines << "Saturated / flagged pixels, " + counts.join(", ");
    if (averagedFrames.size() == 1)
        lines << QString("Series average of %1 frames: no raw readings to mark")
                     .arg(*averagedFrames.begin());
    else if (!averages.isEmpty())
        lines << "Series average, no raw readings to mark: " + averages.join(", ");
    m_flagged->setText(lines.isEmpty() ? QString("The picture shows no frame") : lines.join("; "));
    // After SetPicture, so that with auto contrast on the divisor is asked for with the new
    // picture in place.
    ShowDivisor();
}

void PicturePanel::ShowDivisor() {
    // The handle's position, not value(), which lags behind it in a drag without tracking.
    const int position = m_slider ? m_slider->sliderPosition() : 0;
    const int sliderDivisor = ContrastDivisor(position);
    m_contrastValue->setText(QString("Contrast %1").arg(position));
    // Auto contrast wins over the slider, even during a drag; the label above still gives the
    // slider's position.
    if (m_auto->isChecked()) {
        const int divisor = m_view->AutoDivisor();
        m_view->SetDrawDivisor(divisor);
        m_bar->SetDivisor(divisor);
        return;
    }
    // While dragged the picture follows the slider on screen; the session draws on release.
    const bool dragging = m_slider && m_slider->isSliderDown();
    m_view->SetDrawDivisor(dragging ? sliderDivisor : 0);
    m_bar->SetDivisor(sliderDivisor);
}

}  // namespace sorvain
