/*
 * Turns row and series events into the text that outputs write. Line fills a RowLine and hands it
 * to AppendRowLine, while the other functions serve short frames and finished series.
 */
#include "acquisition/FrameText.h"

#include "acquisition/RowText.h"

namespace sorvain {

const std::string& FrameText::Line(const RowEvent& e) {
    // A second output asking for the same row gets the stored line; sequence 0 is built afresh
    // each time. The returned reference shows this row only until another one is built.
    if (e.sequence == m_sequence && m_sequence != 0)
        return m_line;
    m_sequence = e.sequence;
    RowLine line;
    line.chip = e.chip;
    line.row = e.row;
    line.frameStart = e.frameStart;
    line.values = e.values;
    line.frameSum = e.frameSum;
    // True for every row before the last, so only the last row of a short frame counts as
    // incomplete.
    line.frameComplete = !e.lastRow || e.frameComplete;
    line.chipsInstalled = e.settings.chipsInstalled;
    line.temperature = e.settings.temperature;
    line.intTime = e.settings.intTime[0];
    // The flag is inverted: any nonzero lowGain gives 0, and 0 gives 1.
    line.gain = e.settings.lowGain != 0 ? 0 : 1;
    line.kineticFrames = e.settings.seriesFrame;
    line.kineticRunning = e.settings.seriesRunning;
    // Only the capture-settings text of a frame's last row prints the time.
    if (e.lastRow)
        line.time = m_clock();
    m_line.clear();
    AppendRowLine(m_line, line, m_options);
    return m_line;
}

std::string IncompleteFrameLine(const ChipFrameValue& event) {
    return "Chip #" + std::to_string(event.chip) +
           " frame incomplete: " + std::to_string(event.rows) + " of " +
           std::to_string(event.width) + " rows, left out of every average\r\n";
}

bool SeriesHasAverages(const SeriesFinished& event) {
    for (int chip = 1; chip <= 4; ++chip)
        if (event.statistics.Frames(chip) > 0)
            return true;
    return false;
}

std::string SeriesAverageBlock(const SeriesFinished& event, int j) {
    std::string block;
    AppendKineticAverageBlock(block, j, event.averages[j], event.width == 12 ? 0 : 1,
                              event.frameAverages[j]);
    return block;
}

}  // namespace sorvain
