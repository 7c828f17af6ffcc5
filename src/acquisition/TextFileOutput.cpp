#include "acquisition/TextFileOutput.h"

namespace sorvain {

bool TextFileOutput::Open(const std::filesystem::path& folder, const std::string& stem,
                          const LocalTime& time) {
    return Opened(m_file.CreateNew(folder, stem + FormatTimeStamp(time), ".txt"));
}

bool TextFileOutput::OpenAt(const std::filesystem::path& path) {
    return Opened(m_file.Replace(path));
}

bool TextFileOutput::Opened(bool created) {
    if (!created) {
        ++m_failures;  // a run without its file did not do all it was asked
        m_messages.ShowMessage(MessageBox::Plain(m_file.Error()));
        return false;
    }
    m_active = true;
    return true;
}

bool TextFileOutput::Close() {
    const bool wasActive = m_active;
    const bool untouched = m_file.IsOpen() && m_file.Untouched();
    m_active = false;
    if (wasActive && !m_file.Close()) {
        ReportWriteFailure();
        return false;
    }
    m_file.Close();
    // A log that took no row (no instrument, no capture) leaves no empty file behind.
    if (wasActive && untouched) {
        std::error_code ignored;
        std::filesystem::remove(m_file.Path(), ignored);
    }
    return true;
}

void TextFileOutput::OnRow(const RowEvent& event) {
    // Buffered lines meet the disk only at the flush, so a full disk shows there rather than
    // at the write.
    if (Writing())
        Write(m_text.Line(event), event.lastRow);
}

void TextFileOutput::OnFrameFinished(const ChipFrameValue& event) {
    // Not flushed: a frame cut short by a failed read meets the disk at the next flush or close.
    if (Writing() && !event.complete)
        Write(IncompleteFrameLine(event), false);
}

void TextFileOutput::Write(std::string_view text, bool flush) {
    if (!m_file.Write(text) || (flush && !m_file.Flush()))
        ReportWriteFailure();
}

void TextFileOutput::ReportWriteFailure() {
    ++m_failures;
    m_messages.ShowMessage(MessageBox::Plain(m_file.WriteFailureText()));
    m_file.Close();
    m_active = false;
}

void SeriesFile::OnSeriesFinished(const SeriesFinished& event) {
    if (Writing() && !SeriesHasAverages(event))
        Write(kNoCompleteFrameText, true);
    for (int j = 0; j < event.chips && SeriesHasAverages(event); ++j)
        if (Writing())
            Write(SeriesAverageBlock(event, j), true);
    m_file.Close();
    m_active = false;
}

}  // namespace sorvain
