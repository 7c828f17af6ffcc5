#include "acquisition/Picture.h"

#include "acquisition/ImageExport.h"

namespace sorvain {

Picture::Picture(const SensorState& sensor, AcquisitionState& acquisition, ImageSink& display,
                 MessageSink& messages, std::function<int()> screenDpi)
    : m_sensor(sensor),
      m_acq(acquisition),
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
    if (size.width != m_image.width || size.height != m_image.height || !sameCells) {
        m_image = CreateMemoryImage(event.chipsInstalled, cells);
        m_drawn = {};
        m_undrawn = {};
        return;
    }
    m_undrawn.fill(true);
}

void Picture::OnCaptureFinished(const CaptureFinished& event) {
    // A capture whose last exchange ended before its frame's last row draws nothing.
    if (event.allChipsAnswered) {
        Redraw();
    } else {
        ClearUndrawnSquares();
    }
}

void Picture::OnSeriesFinished(const SeriesFinished&) {
    Redraw();
}

void Picture::Redraw() {
    DrawSelectedChips();
    ClearUndrawnSquares();
    Repaint();
}

void Picture::ClearUndrawnSquares() {
    for (int j = 0; j < 4; ++j) {
        if (m_undrawn[j])
            ClearChipSquare(m_image, m_acq.g_CellSizes, j, m_drawn[j]);
    }
    m_undrawn = {};
}

void Picture::DrawSelectedChips() {
    const int chips = m_sensor.ChipLoopCount();
    for (int j = 0; j < chips; ++j) {
        if (m_sensor.g_bChanSelected[j] == 0)
            continue;
        DrawChipChanges(m_image, m_acq.g_CellSizes, j, m_acq.g_FrameData[j], m_sensor.g_nFrameSize,
                        m_sensor.g_nContrastDivisor, m_sensor.m_options.m_bVFlip[j], m_drawn[j]);
        m_undrawn[j] = false;
    }
}

void Picture::Repaint() {
    if (!m_acq.g_bImageReady || m_image.empty())
        return;
    m_display.ShowImage(m_image, PaintArea(m_image, m_acq.g_CellSizes, m_sensor.g_nChipsInstalled));
}

bool Picture::Save(const std::filesystem::path& path) {
    // Before the first capture there is nothing to save; after one that failed, the image holds
    // what was drawn, black elsewhere.
    if (m_image.empty())
        return false;
    const ImageSaveResult result = SaveImageFile(
        path, m_image, PaintArea(m_image, m_acq.g_CellSizes, m_sensor.g_nChipsInstalled));
    if (result.status == ImageSaveStatus::WriteFailed ||
        result.status == ImageSaveStatus::UnknownType) {
        ++m_acq.g_nWriteFailures;
        if (!result.message.empty())
            m_messages.ShowMessage(MessageBox::Plain(result.message));
    }
    return result.status == ImageSaveStatus::Saved;
}

}  // namespace sorvain
