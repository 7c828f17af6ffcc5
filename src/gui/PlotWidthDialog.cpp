/*
 * Turns a chosen pixel width into a picture size with the plot's proportions. The spin box is the
 * single input: Picture derives the height from it and from the size on screen, and ShowHeight
 * rewrites the label from Picture at each change of value.
 */
#include "gui/PlotWidthDialog.h"

#include <algorithm>
#include <cmath>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

namespace sorvain {

namespace {
// From a thumbnail to a poster; a larger picture would need gigabytes.
constexpr int kMinWidth = 100;
constexpr int kMaxWidth = 16000;
}  // namespace

// An empty size on screen, one with a side of zero or less, is replaced by 640 x 480, because
// Picture and ShowHeight divide by its width.
PlotWidthDialog::PlotWidthDialog(QSize onScreen, QWidget* parent)
    : QDialog(parent),
      m_onScreen(onScreen.isEmpty() ? QSize(640, 480) : onScreen),
      m_width(new QSpinBox(this)),
      m_height(new QLabel(this)) {
    setWindowTitle("PNG size");
    m_width->setObjectName("pngWidth");
    m_width->setRange(kMinWidth, kMaxWidth);
    m_width->setSingleStep(100);
    m_width->setSuffix(" px");
    m_width->setValue(std::clamp(m_onScreen.width(), kMinWidth, kMaxWidth));
    m_width->setToolTip("Twice the width on screen gives twice the resolution");
    m_width->selectAll();
    m_height->setObjectName("pngHeight");
    connect(m_width, &QSpinBox::valueChanged, this, &PlotWidthDialog::ShowHeight);
    // The value was set before the signal was connected, so the label needs this first call.
    ShowHeight();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PlotWidthDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PlotWidthDialog::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow("Width", m_width);
    layout->addRow("Height", m_height);
    layout->addRow(buttons);
}

QSize PlotWidthDialog::Picture() const {
    const int width = m_width->value();
    // The multiplication comes first and in double: 800 x 600 on screen at width 1600 gives 1600 *
    // 600 / 800 = 1200. A very flat plot could round to 0, hence the minimum of 1 below.
    const double height = double(width) * m_onScreen.height() / m_onScreen.width();
    return {width, std::max(1, int(std::lround(height)))};
}

void PlotWidthDialog::ShowHeight() {
    const double scale = double(m_width->value()) / m_onScreen.width();
    m_height->setText(QString("%1 px (%2 x the plot on screen)")
                          .arg(Picture().height())
                          .arg(scale, 0, 'f', scale < 10 ? 2 : 1));
}

}  // namespace sorvain
