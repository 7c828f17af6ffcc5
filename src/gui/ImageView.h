#pragma once

#include <array>
#include <optional>

#include <QImage>
#include <QWidget>

#include "gui/ChipValues.h"

namespace sorvain {

// The chips' picture, scaled to the widget with square pixels; empty until the first capture.
// It keeps each chip's last frame so that the pointer can read values, flagged pixels are
// outlined and a contrast can be tried out, all without touching the session's picture.
class ImageView : public QWidget {
    Q_OBJECT
  public:
    explicit ImageView(QWidget* parent);

    void SetImage(const QImage& image);
    // The session's picture, as saved.
    const QImage& Image() const { return m_image; }

    void SetChip(const ChipValues& chip);
    void ClearChips();
    const std::array<std::optional<ChipValues>, 4>& Chips() const { return m_chips; }
    void SetFlips(const std::array<bool, 4>& flips);
    // A divisor to draw the kept frames with instead of the session's picture; 0 for none.
    void SetDrawDivisor(int divisor);
    // The divisor that shows the brightest kept pixel white.
    int AutoDivisor() const;
    // The read-out for a point of the widget; empty off the cells.
    QString ReadOut(QPoint point) const;

  signals:
    void readOutChanged(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    struct Cell {
        int chip;  // 0..3
        int row;
        int column;  // in the frame, after undoing a flip
    };
    QRect Target() const;
    std::optional<Cell> CellAt(QPoint imagePoint) const;
    QRect CellRect(int chip, int row, int column) const;
    int GridWidth() const;
    QImage Drawn() const;

    QImage m_image;
    std::array<std::optional<ChipValues>, 4> m_chips;
    std::array<bool, 4> m_flips{};
    int m_drawDivisor = 0;
    QImage m_drawn;  // what paintEvent shows
    bool m_drawnStale = true;
};

}  // namespace sorvain
