#include "acquisition/Picture.h"

#include "acquisition/ImageExport.h"

namespace sorvain {

Picture::Picture(const SensorState& sensor, AcquisitionState& acquisition, const ShownFrames& shown,
                 ImageSink& display, MessageSink& messages, std::function<int()> screenDpi)
    : m_sensor(sensor),
      m_acq(acquisition),
      m_shown(shown),
      m_display(display),
      m_messages(messages),
      m_screenDpi(std::move(screenDpi)) {}

void Picture::OnCaptureBegun(const CaptureBegun& event) {
    const CellSizes cells = CellSizesFor(event.chipsInstalled, m_screenDpi());
    const ImageSize size = MemoryImageSize(event.chipsInstalled, cells);
    // The image was made with the cell sizes in the state.
    const bool sameCells = cells.g_nCellSize24 == m_acq.g_CellSizes.g_nCellSize24 &&
                           cells.g_nCellSize12 == m_acq.g_CellSizes.g_nCellSize12;
    m_acq.g_CellSizes = cells;
    m_chipsInstalled = event.chipsInstalled;
    if (size.width != m_image.width || size.height != m_image.height || !sameCells) {
        m_image = CreateMemoryImage(event.chipsInstalled, cells);
        m_drawn = {};
    }
}

void Picture::OnCaptureFinished(const CaptureFinished& event) {
    m_ready = m_ready || event.allChipsAnswered;
    // A capture cut short shows nothing; the screen shows it too, so that it is what is saved.
    Redraw();
}

void Picture::OnSeriesFinished(const SeriesFinished&) {
    Redraw();
}

void Picture::Redraw() {
    Draw();
    Repaint();
}

ChipGrid Picture::Grid() const {
    return ChipGrid{m_acq.g_CellSizes, m_chipsInstalled, m_sensor.m_options.m_bVFlip};
}

void Picture::Draw() {
    const ChipGrid grid = Grid();
    for (int j = 0; j < 4; ++j) {
        if (const auto& chip = m_shown.Chips()[static_cast<size_t>(j)]) {
            DrawChipChanges(m_image, grid, j, chip->frame.values, chip->frame.width,
                            m_sensor.g_nContrastDivisor, m_drawn[j]);
        } else if (m_drawn[j].n != 0) {  // a square not drawn since it was cleared is black
            ClearChipSquare(m_image, m_acq.g_CellSizes, j, m_drawn[j]);
        }
    }
}

void Picture::Repaint() {
    if (!m_ready || m_image.empty())
        return;
    m_display.ShowImage(m_image, PaintArea(m_image, m_acq.g_CellSizes, m_chipsInstalled),
                        PictureContent{Grid(), m_shown.Chips()});
}

bool Picture::Save(const std::filesystem::path& path) {
    // Before the first capture there is nothing to save; after one cut short, the image is
    // black, as shown.
    if (m_image.empty())
        return false;
    const ImageSaveResult result =
        SaveImageFile(path, m_image, PaintArea(m_image, m_acq.g_CellSizes, m_chipsInstalled));
    if (result.status == ImageSaveStatus::WriteFailed ||
        result.status == ImageSaveStatus::UnknownType) {
        ++m_acq.g_nWriteFailures;
        if (!result.message.empty())
            m_messages.ShowMessage(MessageBox::Plain(result.message));
    }
    return result.status == ImageSaveStatus::Saved;
}

}  // namespace sorvain
