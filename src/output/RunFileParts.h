#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/RunFile.h"

// What the readers of the CSV and the TIFF share; not for use beyond them.
namespace sorvain::runfile {

// Fills run's provenance, settings, request and start from the "key: value" lines a data file
// keeps of its run, in the order RunInfoLines writes them; other lines may follow. False, with
// the reason in error, when one is missing or does not read back.
bool ReadRunLines(const std::vector<std::string>& lines, RecordedRun& run, std::string& error);

// The number of a "captures: N" line among lines; 0 when there is none.
int CapturesLine(const std::vector<std::string>& lines);

// A time as IsoTime writes it: local time with milliseconds and its UTC offset.
std::optional<std::chrono::system_clock::time_point> ParseIsoTime(std::string_view text);

// A finite float of the whole text.
std::optional<float> Float(std::string_view text);

// An integer of the whole text within low..high.
std::optional<long long> Integer(std::string_view text, long long low, long long high);

// A frame of run at capture, of chip and width, begun at wall and elapsedMs after the start:
// its settings are the run's with the frame's own temperature and integration time.
ChipFrameValue FrameOf(const RecordedRun& run, int capture, int chip, int width,
                       std::chrono::system_clock::time_point wall, long long elapsedMs);

// Sums the values of a frame whose pixels are in and, for a complete one, its average and mean
// as the assembler takes them.
void Total(ChipFrameValue& frame);

bool ReadCsv(std::string_view bytes, RecordedRun& run, std::string& error);
bool ReadTiff(std::string_view bytes, RecordedRun& run, std::string& error);

}  // namespace sorvain::runfile
