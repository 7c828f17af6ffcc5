#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "acquisition/ChipFrame.h"
#include "acquisition/ChipFrameValue.h"
#include "acquisition/LocalTime.h"
#include "sensor/TextOptions.h"

namespace sorvain {

// One corrected row and everything its text line prints besides the values.
struct RowLine {
    int chip = 1;                     // c, 1-4
    int row = 0;                      // r
    bool frameStart = false;          // a first row that is not row 0 also gets the chip header
    std::span<const int32_t> values;  // the row's N corrected values; N is the frame width
    int64_t frameSum = 0;             // running sum of chip c, this row included
    bool frameComplete = true;        // on a last row: an incomplete frame prints no average
    int chipsInstalled = 1;
    float temperature = 0.0f;  // last sensor temperature, degrees Celsius
    float intTime = 0.0f;      // integration time of channel 1, milliseconds
    int gain = 0;              // gain radio: 0 low, 1 high
    int kineticFrames = 0;     // captures so far in the running series
    bool kineticRunning = false;
    LocalTime time;  // when the line is made
};

// Appends the complete text of one row, its closing "\r\n" included.
void AppendRowLine(std::string& out, const RowLine& line, const TextOptions& options);

// Appends the average block of chip index j from rows and columns 0..N-1 of its averages (N from
// the frame-size radio). The output box adds one more "\r\n" after it; the series file does not.
void AppendKineticAverageBlock(std::string& out, int j, const PixelGrid<int32_t>& averages,
                               int frameSizeRadio, int64_t frameAverage);

}  // namespace sorvain
