#pragma once

#include <filesystem>
#include <string>

#include "acquisition/DataFile.h"
#include "acquisition/FrameEvents.h"
#include "acquisition/FrameText.h"
#include "acquisition/LocalTime.h"
#include "protocol/MessageSink.h"

namespace sorvain {

// A text file of row lines that is open or not: the series file and the frame log. Every
// finished frame reaches the disk; a failed write is reported once and closes the file.
class TextFileOutput : public FrameListener {
  public:
    TextFileOutput(DataFile& file, bool& active, FrameText& text, MessageSink& messages,
                   int32_t& failures)
        : m_file(file),
          m_active(active),
          m_text(text),
          m_messages(messages),
          m_failures(failures) {}

    // Creates folder/stem + stamp + ".txt"; reports and returns false when it cannot.
    bool Open(const std::filesystem::path& folder, const std::string& stem, const LocalTime& time);
    // Creates path in place of any file of that name; reports and returns false when it cannot.
    bool OpenAt(const std::filesystem::path& path);
    // Rows of a frame cut short meet the disk only here; false and reported when they cannot.
    bool Close();

    void OnRow(const RowEvent& event) override;
    void OnFrameFinished(const ChipFrameValue& event) override;

  protected:
    // Active with a file: a series without its file is active all the same.
    bool Writing() const { return m_active && m_file.IsOpen(); }
    // Writes text and flushes it; a failure is reported and ends the file.
    void Write(std::string_view text, bool flush);

    DataFile& m_file;
    bool& m_active;

  private:
    bool Opened(bool created);
    void ReportWriteFailure();

    FrameText& m_text;
    MessageSink& m_messages;
    int32_t& m_failures;
};

// The series file also gets the average blocks, and closes with the series.
class SeriesFile : public TextFileOutput {
  public:
    using TextFileOutput::TextFileOutput;
    void OnSeriesFinished(const SeriesFinished& event) override;
};

}  // namespace sorvain
