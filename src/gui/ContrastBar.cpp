/*
 * Draws a black-to-white ramp above three labels, all laid out from the widget's size and font
 * height at each paint.
 */
#include "gui/ContrastBar.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>

namespace sorvain {

ContrastBar::ContrastBar(QWidget* parent) : QWidget(parent) {
    // Room for the ramp and a line of text: with a font 15 pixels high that is 36 in all, 17 of it
    // ramp.
    setMinimumHeight(2 * fontMetrics().height() + 6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip("What the picture's greys stand for: corrected value divided by the divisor");
}

void ContrastBar::SetDivisor(int divisor) {
    m_divisor = std::max(1, divisor);
    update();
}

void ContrastBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int rampHeight = height() - fontMetrics().height() - 4;
    // One less than the width, as the outline's pen reaches a pixel past the rectangle.
    const QRect ramp(0, 0, width() - 1, rampHeight);
    QLinearGradient gradient(ramp.topLeft(), ramp.topRight());
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(ramp, gradient);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(ramp);
    const QRect text(0, rampHeight + 2, width(), fontMetrics().height());
    painter.drawText(text, Qt::AlignLeft, "0");
    painter.drawText(text, Qt::AlignHCenter, QString("divisor %1").arg(m_divisor));
    // White is grey level 255, so a divisor of 16 gives 4080+; larger values look the same.
    painter.drawText(text, Qt::AlignRight, QString("%1+").arg(255 * m_divisor));
}

}  // namespace sorvain
