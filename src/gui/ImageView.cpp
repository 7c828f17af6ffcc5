/*
 * Paints the session's picture scaled to the widget, with marked pixels, regions and the drag
 * frame on top, and turns mouse and key input into signals about regions. Hit tests go from widget
 * points through Target and CellAtWidget to a chip's cell; painting goes the other way, from
 * CellRect in image pixels times a scale. Image and content are replaced together in SetPicture,
 * since both directions rely on the two matching. Drawing, renaming and removing regions is only
 * asked for by signal, and the result comes back through SetRegions.
 */
#include "gui/ImageView.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace sorvain {

namespace {
// Room for the largest picture at 96 dpi: 24 cells of 14 pixels.
constexpr int kPictureEdge = 336;
}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(kPictureEdge, kPictureEdge);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, move events come only while a button is held, and the read-out has to
    // follow the bare pointer too.
    setMouseTracking(true);
    // Clicked, it takes the keys: Delete removes the selected region.
    setFocusPolicy(Qt::ClickFocus);
}

void ImageView::SetPicture(const QImage& image, const PictureContent& content) {
    m_image = image;
    m_content = content;
    // Only marks the cached drawing as out of date; paintEvent rebuilds it, so several pictures
    // between two paints cost one rebuild.
    m_drawnStale = true;
    update();
}

// A divisor of zero or less is kept as 0, which shows the session's image with its own greys.
void ImageView::SetDrawDivisor(int divisor) {
    if (std::max(0, divisor) == m_drawDivisor)
        return;
    m_drawDivisor = std::max(0, divisor);
    m_drawnStale = true;
    update();
}

// The smallest whole divisor that brings the brightest value to 255 or less: 255 gives 1, 256
// gives 2, and 1000 gives 1254 / 255 = 4. With no chips, or no value above zero, the result is 1.
int ImageView::AutoDivisor() const {
    int32_t brightest = 0;
    for (const auto& chip : m_content.chips)
        if (chip)
            for (int r = 0; r < chip->frame.width; ++r)
                for (int c = 0; c < chip->frame.width; ++c)
                    brightest = std::max(brightest, chip->frame.values[r][c]);
    return std::max(1, (brightest + 254) / 255);
}

QRect ImageView::Target() const {
    if (m_image.isNull())
        return {};
    // Whole screen pixels per image pixel where the room allows, so cells stay equal squares.
    const double fit =
        std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
    // An image of 336 x 336 in a widget of 800 x 700 fits 2.08 times and is drawn at 2, so 672 x
    // 672. Below 1 the fraction is kept, as rounding down would leave nothing to draw.
    const double scale = fit >= 1.0 ? std::floor(fit) : fit;
    return QRect(0, 0, int(m_image.width() * scale), int(m_image.height() * scale));
}

// Takes a point in image pixels, not widget pixels. The result is empty off the image, between
// chips and on a chip that has no frame.
std::optional<ImageView::Cell> ImageView::CellAt(QPoint p) const {
    if (m_image.isNull() || p.x() >= m_image.width() || p.y() >= m_image.height())
        return std::nullopt;
    const auto j = m_content.grid.ChipAt(p.x(), p.y());
    if (!j || !m_content.chips[*j])
        return std::nullopt;
    return m_content.grid.PixelAt(*j, m_content.chips[*j]->frame.width, p.x(), p.y());
}

// Chip j must have a frame, which callers check first, because its width sets the size of a cell.
QRect ImageView::CellRect(int j, int row, int column) const {
    const PictureRect r = m_content.grid.CellOf(j, m_content.chips[j]->frame.width, row, column);
    return QRect(r.left, r.top, r.width, r.height);
}

std::optional<ImageView::Cell> ImageView::CellAtWidget(QPoint point) const {
    const QRect target = Target();
    if (target.isEmpty() || !target.contains(point))
        return std::nullopt;
    // Multiplying before the integer division keeps the precision: with a target 672 wide over an
    // image 336 wide, x = 101 gives 101 * 336 / 672 = 50.
    const QPoint p((point.x() - target.x()) * m_image.width() / target.width(),
                   (point.y() - target.y()) * m_image.height() / target.height());
    return CellAt(p);
}

// The order of the tests matters: a series average returns first, then a frame without marks for
// each pixel, so raw values and codes are read only for frames that have them. Chips are counted
// from 1 in the text, rows and columns from 0.
QString ImageView::ReadOut(QPoint point) const {
    const auto cell = CellAtWidget(point);
    if (!cell)
        return {};
    const ShownChip& shown = *m_content.chips[cell->j];
    const ChipFrameValue& chip = shown.frame;
    const int value = chip.values[cell->row][cell->column];
    QString text =
        QString("Chip %1, row %2, column %3: ").arg(cell->j + 1).arg(cell->row).arg(cell->column);
    if (shown.SeriesAverage())
        return text +
               QString("series average %1 of %2 frames").arg(value).arg(shown.averagedFrames);
    // A frame read back from its data file kept no raw reading.
    if (chip.marks != PixelMarks::Each)
        return text + QString("corrected %1").arg(value);
    const uint16_t raw = chip.raw[cell->row][cell->column];
    text += QString("corrected %1, raw %2").arg(value).arg(raw);
    if (IsSaturated(raw))
        text += ", saturated";
    if (const int code = chip.codes[cell->row][cell->column])
        text += QString(", code %1").arg(code);
    if (!chip.complete)
        text += ", incomplete frame";
    return text;
}

QImage ImageView::Drawn() const {
    if (m_drawDivisor <= 0)
        return m_image;
    // A copy, so m_image keeps the session's greys for when the divisor goes back to 0. Pixels
    // outside the cells, such as gaps between chips, stay as they were.
    QImage drawn = m_image.copy();
    for (int j = 0; j < 4; ++j) {
        if (!m_content.chips[j])
            continue;
        const ChipFrameValue& chip = m_content.chips[j]->frame;
        for (int r = 0; r < chip.width; ++r)
            for (int c = 0; c < chip.width; ++c) {
                const uchar grey = GreyOf(chip.values[r][c], m_drawDivisor);
                // The fill writes straight into the scan lines at one byte per pixel, so the cell
                // is cut to the image to keep the writes inside its buffer.
                const QRect cell = CellRect(j, r, c).intersected(drawn.rect());
                for (int y = cell.top(); y <= cell.bottom(); ++y)
                    std::fill_n(drawn.scanLine(y) + cell.left(), cell.width(), grey);
            }
    }
    return drawn;
}

void ImageView::paintEvent(QPaintEvent*) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    const QRect target = Target();
    // Built again only when what it shows changed, not on every repaint.
    if (m_drawnStale) {
        m_drawn = Drawn();
        m_drawnStale = false;
    }
    painter.drawImage(target, m_drawn);
    // Outlines go on the screen only; the saved picture comes from the session.
    painter.setPen(QPen(QColor(230, 40, 40), 1));
    // One factor serves both axes, because Target scales width and height alike.
    const double scale = double(target.width()) / m_image.width();
    for (int j = 0; j < 4; ++j) {
        const auto& chip = m_content.chips[j];
        if (!chip)
            continue;
        for (int r = 0; r < chip->frame.width; ++r)
            for (int c = 0; c < chip->frame.width; ++c)
                if (chip->Marked(r, c)) {
                    const QRect cell = CellRect(j, r, c);
                    // A one-pixel pen draws an outline one pixel larger than its rectangle, so the
                    // size is cut by one to stay within the cell.
                    painter.drawRect(QRectF(cell.x() * scale, cell.y() * scale,
                                            cell.width() * scale - 1, cell.height() * scale - 1));
                }
    }
    painter.translate(target.topLeft());
    PaintRegions(painter, scale);
}

// Colours belong to regions by index; a region beyond the end of the list is painted yellow.
void ImageView::SetRegions(RegionSetPtr set, std::vector<QColor> colours) {
    m_regions = std::move(set);
    m_regionColours = std::move(colours);
    update();
}

// The selection is held by name, so it carries over when SetRegions brings a new set with a region
// of that name. Unlike a click, this emits no regionSelected.
void ImageView::SelectRegion(const QString& name) {
    m_selected = name;
    update();
}

QString ImageView::RegionAt(const Cell& cell) const {
    if (!m_regions || !m_content.chips[cell.j])
        return {};
    const int width = m_content.chips[cell.j]->frame.width;
    // The last drawn lies on top, so it is the one a click finds.
    for (auto region = m_regions->regions.rbegin(); region != m_regions->regions.rend(); ++region) {
        if (region->chip != cell.j + 1)
            continue;
        // The region is mapped to the width of the frame on show, which may differ from the frame
        // size it was defined on. The binary search needs these pixels in sorted order.
        const auto pixels = RegionPixelsOn(*region, m_regions->frameSize, width);
        if (std::binary_search(pixels.begin(), pixels.end(), RegionPixel{cell.row, cell.column}))
            return QString::fromStdString(region->name);
    }
    return {};
}

void ImageView::PaintRegions(QPainter& painter, double scale) const {
    auto onScreen = [scale](const QRect& cell) {
        return QRectF(cell.x() * scale, cell.y() * scale, cell.width() * scale,
                      cell.height() * scale);
    };
    for (size_t i = 0; m_regions && i < m_regions->regions.size(); ++i) {
        const Region& region = m_regions->regions[i];
        const int j = region.chip - 1;
        if (!m_content.chips[j])
            continue;
        const bool selected = QString::fromStdString(region.name) == m_selected;
        const QColor colour = i < m_regionColours.size() ? m_regionColours[i] : Qt::yellow;
        QColor fill = colour;
        fill.setAlpha(selected ? 110 : 60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const auto pixels =
            RegionPixelsOn(region, m_regions->frameSize, m_content.chips[j]->frame.width);
        // Gathers the box around the region's pixels, so a circle is filled cell by cell but
        // outlined as a rectangle. A region with no pixels at this width keeps a null box and gets
        // neither outline nor name.
        QRectF bounds;
        for (const RegionPixel& p : pixels) {
            const QRectF cell = onScreen(CellRect(j, p.row, p.col));
            painter.drawRect(cell);
            bounds = bounds.isNull() ? cell : bounds.united(cell);
        }
        if (bounds.isNull())
            continue;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, selected ? 3 : 2));
        // The pen is centred on the edge, so drawing one pixel further in keeps a two-pixel
        // outline inside the box.
        painter.drawRect(bounds.adjusted(1, 1, -1, -1));
        // The name on a dark band, legible over a bright spot too.
        const QString name = QString::fromStdString(region.name);
        const QRectF label(bounds.topLeft() + QPointF(2, 2),
                           QSizeF(painter.fontMetrics().horizontalAdvance(name) + 6,
                                  painter.fontMetrics().height()));
        painter.fillRect(label, QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, name);
    }
    // A chip whose regions have a background to take off says so in its corner.
    for (int j = 0; m_regions && j < 4; ++j) {
        if (!m_content.chips[j] || !m_regions->backgrounds[size_t(j)])
            continue;
        const int last = m_content.chips[j]->frame.width - 1;
        const QRectF corner = onScreen(CellRect(j, last, 0));
        const QString mark = "BG";
        // Subtracting -2 moves the label right, and the height plus 2 moves it up: with a text
        // height of 14 and the corner at (0, 672), it spans 656 to 670.
        const QRectF label(corner.bottomLeft() - QPointF(-2, painter.fontMetrics().height() + 2),
                           QSizeF(painter.fontMetrics().horizontalAdvance(mark) + 6,
                                  painter.fontMetrics().height()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 160));
        painter.drawRect(label);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, mark);
    }
    if (m_dragFrom && m_dragTo && m_dragFrom->j == m_dragTo->j && m_content.chips[m_dragFrom->j]) {
        const QRectF from = onScreen(CellRect(m_dragFrom->j, m_dragFrom->row, m_dragFrom->column));
        const QRectF to = onScreen(CellRect(m_dragTo->j, m_dragTo->row, m_dragTo->column));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawRect(from.united(to));
    }
}

// The drag follows the pointer only on the chip where it began; elsewhere m_dragTo keeps the last
// cell reached there.
void ImageView::mouseMoveEvent(QMouseEvent* event) {
    emit readOutChanged(ReadOut(event->position().toPoint()));
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        const auto cell = CellAtWidget(event->position().toPoint());
        if (cell && cell->j == m_dragFrom->j) {
            m_dragTo = cell;
            update();
        }
    }
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A press that hits no cell leaves m_dragFrom empty, and the release then does nothing.
    m_dragFrom = CellAtWidget(event->position().toPoint());
    m_dragTo = m_dragFrom;
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragFrom)
        return;
    // Both ends are copied before the drag is cleared, so the repaint no longer shows the dashed
    // frame.
    const Cell from = *m_dragFrom;
    const Cell to = m_dragTo.value_or(from);
    m_dragFrom.reset();
    m_dragTo.reset();
    update();
    // A click selects the region under it; a drag over more than one pixel draws one.
    if (from.row == to.row && from.column == to.column) {
        // A click beside every region gives an empty name, which clears the selection and is
        // signalled too.
        m_selected = RegionAt(from);
        emit regionSelected(m_selected);
        return;
    }
    const int row = std::min(from.row, to.row);
    const int column = std::min(from.column, to.column);
    // A new picture may have arrived during the drag without this chip.
    if (!m_content.chips[from.j])
        return;
    // Both end cells count, whichever way the drag went: from row 5, column 2 to row 3, column 6
    // gives row 3, column 2, 5 wide and 3 high. QRect takes the column as x and the row as y.
    emit regionDrawn(
        from.j + 1, m_content.chips[from.j]->frame.width,
        QRect(column, row, std::abs(to.column - from.column) + 1, std::abs(to.row - from.row) + 1));
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    const auto cell = CellAtWidget(event->position().toPoint());
    const QString name = cell ? RegionAt(*cell) : QString();
    if (!name.isEmpty())
        emit regionRenameAsked(name);
}

void ImageView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        !m_selected.isEmpty()) {
        emit regionRemoveAsked(m_selected);
        return;
    }
    // Other keys, and Delete with nothing selected, go to the base class, which ignores them so
    // that a parent widget can have them.
    QWidget::keyPressEvent(event);
}

void ImageView::leaveEvent(QEvent*) {
    // An empty text clears the read-out, as no move event comes once the pointer is outside.
    emit readOutChanged({});
}

}  // namespace sorvain
