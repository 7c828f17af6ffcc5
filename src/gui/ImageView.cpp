#include "gui/ImageView.h"

#include <QPainter>

namespace sorvain {

namespace {
// Room for the largest picture at 96 dpi: 24 cells of 14 pixels.
constexpr int kPictureEdge = 336;
}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(kPictureEdge, kPictureEdge);
}

void ImageView::SetImage(const QImage& image) {
    m_image = image;
    setMinimumSize(std::max(kPictureEdge, image.width()), std::max(kPictureEdge, image.height()));
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

}  // namespace sorvain
