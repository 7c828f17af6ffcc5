#pragma once

#include <optional>
#include <vector>

#include <QImage>
#include <QWidget>

#include "acquisition/PictureContent.h"
#include "gui/RegionFeed.h"

namespace sorvain {

// The chips' picture, scaled to the widget with square pixels; empty until the first capture.
// It keeps the frames the picture shows, handed over with it, so that the pointer reads the
// values of the cells on screen, marked pixels are outlined and a contrast can be tried out,
// all without touching the session's picture.
class ImageView : public QWidget {
    Q_OBJECT
  public:
    explicit ImageView(QWidget* parent);

    // The session's picture, as saved, and what its chips' squares show.
    void SetPicture(const QImage& image, const PictureContent& content);
    const QImage& Image() const { return m_image; }
    const ShownChips& Chips() const { return m_content.chips; }
    // A divisor to draw the kept frames with instead of the session's picture; 0 for none.
    void SetDrawDivisor(int divisor);
    // The divisor that shows the brightest kept pixel white.
    int AutoDivisor() const;
    // The read-out for a point of the widget; empty off the cells.
    QString ReadOut(QPoint point) const;

    // Regions of interest, outlined in their colours (one per region); the selected one more
    // boldly.
    void SetRegions(RegionSetPtr set, std::vector<QColor> colours);
    void SelectRegion(const QString& name);
    const QString& SelectedRegion() const { return m_selected; }

  signals:
    void readOutChanged(const QString& text);
    // A rectangle dragged over one chip's pixels: x is the column, y the row, on a frame of
    // width pixels a side.
    void regionDrawn(int chip, int width, const QRect& pixels);
    void regionSelected(const QString& name);
    void regionRenameAsked(const QString& name);
    void regionRemoveAsked(const QString& name);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    using Cell = FramePixel;  // j 0..3, the frame's row and column, a flip undone
    QRect Target() const;
    std::optional<Cell> CellAt(QPoint imagePoint) const;
    std::optional<Cell> CellAtWidget(QPoint point) const;
    // The region drawn over a chip's (0..3) pixel; empty for none.
    QString RegionAt(const Cell& cell) const;
    void PaintRegions(QPainter& painter, double scale) const;
    QRect CellRect(int chip, int row, int column) const;
    QImage Drawn() const;

    QImage m_image;
    PictureContent m_content;
    int m_drawDivisor = 0;
    QImage m_drawn;  // what paintEvent shows
    bool m_drawnStale = true;
    RegionSetPtr m_regions;
    std::vector<QColor> m_regionColours;
    QString m_selected;
    std::optional<Cell> m_dragFrom;
    std::optional<Cell> m_dragTo;
};

}  // namespace sorvain
