#pragma once

#include <functional>
#include <string>

#include "acquisition/FrameEvents.h"
#include "acquisition/LocalTime.h"
#include "sensor/TextOptions.h"

namespace sorvain {

// The text line of a row event, made once however many outputs write it.
class FrameText {
  public:
    FrameText(const TextOptions& options, std::function<LocalTime()> clock)
        : m_options(options), m_clock(std::move(clock)) {}

    const std::string& Line(const RowEvent& event);

  private:
    const TextOptions& m_options;
    std::function<LocalTime()> m_clock;
    std::string m_line;  // reused for every row so that a row allocates nothing
    uint64_t m_sequence = 0;
};

// The line that marks a frame that fell short, after its rows.
std::string IncompleteFrameLine(const ChipFrameValue& event);

// The average block of each chip of a finished series, as the output box and the series file
// write it.
std::string SeriesAverageBlock(const SeriesFinished& event, int j);

// What a series that took no complete frame at all writes in place of blocks of zeros.
inline constexpr const char* kNoCompleteFrameText =
    "\r\nNo complete frame was taken: the series has no averages\r\n";

// Whether the series has averages to write: at least one chip gave a complete frame.
bool SeriesHasAverages(const SeriesFinished& event);

}  // namespace sorvain
