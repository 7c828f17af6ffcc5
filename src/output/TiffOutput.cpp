#include "output/TiffOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "output/ImageJDescription.h"
#include "output/TiffDirectory.h"

namespace sorvain {
namespace {

constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();

int64_t Milliseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

bool TiffOutput::Open(const OutputRun& run) {
    m_regions = run.regions;
    m_width = 0;
    m_pageBytes = 0;
    m_chips.clear();
    m_slot = {};
    m_places.clear();
    m_averaged.clear();
    m_leftOut = 0;
    m_end = 8;
    m_liveAt = m_liveSize = 0;
    return m_run.Open(m_file, run) && m_run.Write(m_file, TiffHeader(0));
}

void TiffOutput::Fail(const std::string& error) {
    m_file.Discard();
    m_places.clear();
    m_run.Fail(error);
}

void TiffOutput::OnFrameFinished(const ChipFrameValue& frame) {
    m_run.OnFrameFinished(frame);
    Put(frame, frame.complete ? Taken::Complete : Taken::Incomplete);
}

void TiffOutput::OnSeriesAverage(const ChipFrameValue& average, int frames) {
    m_run.OnFrameFinished(average);
    if (const std::optional<uint32_t> page = Put(average, Taken::Average))
        m_averaged[*page] = frames;
}

std::optional<uint32_t> TiffOutput::Put(const ChipFrameValue& frame, Taken taken) {
    // A frame that received no row took nothing: its page stays "not taken".
    if (!m_file.IsOpen() || (frame.rows <= 0 && taken != Taken::Average))
        return std::nullopt;
    if (m_width == 0) {
        // The channels are the chips the run asked for, in chip order, and the first frame's.
        const FrameSettings& s = m_run.Settings();
        for (int chip = 1; chip <= 4; ++chip) {
            const bool asked =
                chip <= s.chipsInstalled && s.channels[static_cast<size_t>(chip - 1)];
            if (asked || chip == frame.chip) {
                m_chips.push_back(chip);
                m_slot[static_cast<size_t>(chip)] = static_cast<int>(m_chips.size());
            }
        }
        m_width = frame.width;
        m_pageBytes = static_cast<uint64_t>(frame.width) * static_cast<uint64_t>(frame.width) * 2;
        // Room for the pages asked for, up to what 32-bit offsets reach: only the memory that
        // pages use is ever touched, and the table is not copied as it grows.
        if (const std::optional<int32_t> count = m_run.Request().count; count && *count > 0)
            m_places.reserve(static_cast<size_t>(std::min(
                static_cast<uint64_t>(*count) * m_chips.size(), kMaxOffset / m_pageBytes)));
    }
    // One stack holds pages of one size and one set of channels: another frame is left out.
    const int slot =
        frame.chip >= 1 && frame.chip <= 4 ? m_slot[static_cast<size_t>(frame.chip)] : 0;
    if (frame.width != m_width || slot == 0) {
        ++m_leftOut;
        return std::nullopt;
    }
    const auto channels = static_cast<uint64_t>(m_chips.size());
    const auto capture = static_cast<uint64_t>(std::max(m_run.Capture(), 1));
    const uint64_t page = (capture - 1) * channels + static_cast<uint64_t>(slot - 1);
    const uint64_t at = 8 + page * m_pageBytes;
    if (at + m_pageBytes > m_end && !MoveLiveDirectory(8 + capture * channels * m_pageBytes))
        return std::nullopt;
    std::array<char, kFrameColumns * kFrameColumns * 2> pixels;
    TiffPixels(frame.values, frame.width, pixels.data());
    std::string error;
    if (!m_file.WriteAt(at, std::string_view(pixels.data(), m_pageBytes), error)) {
        Fail(error);
        return std::nullopt;
    }
    if (m_places.size() <= page)
        m_places.resize(page + 1);
    Place& place = m_places[page];
    place.elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(frame.begun.monotonic -
                                                                            m_run.Start().monotonic)
                          .count();
    const int64_t skew =
        Milliseconds(frame.begun.wall) - Milliseconds(m_run.Start().wall) - place.elapsedUs / 1000;
    place.wallSkewMs = static_cast<int32_t>(std::clamp<int64_t>(
        skew, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    place.rows = static_cast<uint8_t>(std::clamp(frame.rows, 0, kFrameColumns));
    place.taken = taken;
    place.saturated = static_cast<uint16_t>(std::clamp(frame.saturated, 0, 65535));
    return static_cast<uint32_t>(page);
}

bool TiffOutput::MoveLiveDirectory(uint64_t end) {
    // The new directory goes past both the time points so far and the old directory, and the
    // header points to it before pages take the old one's place: the partial file is a TIFF
    // of whole time points throughout.
    uint64_t at = std::max(end, m_liveAt + m_liveSize);
    at += at % 2;
    const auto pages = static_cast<int>((end - 8) / m_pageBytes);
    const auto channels = static_cast<int>(m_chips.size());
    TiffPageTags tags;
    tags.width = tags.height = static_cast<uint32_t>(m_width);
    tags.stripOffset = 8;
    tags.description = ImageJDescription(StackShape{pages, channels, pages / channels}, 0.0);
    const std::string directory = TiffDirectory(tags, static_cast<uint32_t>(at), 0);
    if (at + directory.size() > kMaxOffset) {
        Fail("Can't write to " + m_file.Path().string() + ": " + std::strerror(EFBIG));
        return false;
    }
    std::string error;
    if (!m_file.WriteAt(at, directory, error) ||
        !m_file.WriteAt(4, TiffHeader(static_cast<uint32_t>(at)).substr(4), error)) {
        Fail(error);
        return false;
    }
    // The old directory lies in pages to come or never taken: blank until they are written.
    const uint64_t oldAt = m_liveAt;
    const uint64_t oldEnd = m_liveAt + m_liveSize;
    m_liveAt = at;
    m_liveSize = directory.size();
    m_end = end;
    return Zero(oldAt, oldEnd);
}

bool TiffOutput::Zero(uint64_t from, uint64_t to) {
    static const std::string zeros(1u << 16, '\0');
    std::string error;
    for (; from < to; from += zeros.size()) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(to - from, zeros.size()));
        if (!m_file.WriteAt(from, std::string_view(zeros.data(), n), error)) {
            Fail(error);
            return false;
        }
    }
    return true;
}

std::string TiffOutput::Label(uint32_t page) const {
    const auto channels = static_cast<uint32_t>(m_chips.size());
    const std::string chip = "chip " + std::to_string(m_chips[page % channels]);
    const Place& place = m_places[page];
    if (place.taken == Taken::Average)
        return chip + " series average of " + std::to_string(m_averaged.at(page)) +
               " complete frames";
    std::string label = "frame " + std::to_string(page / channels + 1) + " " + chip;
    if (place.taken == Taken::No)
        return label + " not taken";
    if (place.taken == Taken::Incomplete)
        label += " incomplete: " + std::to_string(place.rows) + " of " + std::to_string(m_width) +
                 " rows";
    return label;
}

double TiffOutput::MeasuredIntervalS() const {
    // Each capture starts with its first frame; the median of the starts' distances, per time
    // point between them, holds against a capture that stalled.
    const auto channels = m_chips.size();
    std::vector<double> steps;
    std::optional<std::pair<size_t, int64_t>> last;  // time point and start
    for (size_t t = 0; t * channels < m_places.size(); ++t) {
        std::optional<int64_t> start;
        for (size_t c = 0; c < channels && t * channels + c < m_places.size(); ++c) {
            const Place& p = m_places[t * channels + c];
            if (p.taken != Taken::No && (!start || p.elapsedUs < *start))
                start = p.elapsedUs;
        }
        if (!start)
            continue;
        if (last)
            steps.push_back(static_cast<double>(*start - last->second) /
                            static_cast<double>(t - last->first));
        last = {t, *start};
    }
    if (steps.empty())
        return 0.0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    double median = *middle;
    if (steps.size() % 2 == 0)
        median = (median + *std::max_element(steps.begin(), middle)) / 2;
    return median / 1e6;
}

void TiffOutput::PutInfo(const std::function<void(std::string_view)>& put) const {
    std::string line;
    auto lines = [&](const std::vector<std::string>& text) {
        for (const std::string& l : text) {
            put(l);
            put("\n");
        }
    };
    lines(m_run.Lines());
    lines(m_run.EndLines());
    const double interval = MeasuredIntervalS();
    if (interval > 0) {
        char ms[64];
        std::snprintf(ms, sizeof ms, "measured interval ms: %.3f\n", interval * 1000);
        put(ms);
    }
    if (m_leftOut > 0)
        put("frames left out of the stack (another frame size or chip): " +
            std::to_string(m_leftOut) + "\n");
    if (m_regions)
        lines(RegionLines(*m_regions));
    const int64_t startWallMs = Milliseconds(m_run.Start().wall);
    for (uint32_t page = 0; page < m_places.size(); ++page) {
        const Place& p = m_places[page];
        line = Label(page);
        if (p.taken == Taken::Complete || p.taken == Taken::Incomplete) {
            const int64_t elapsedMs = p.elapsedUs / 1000;
            const std::chrono::system_clock::time_point wall{
                std::chrono::milliseconds(startWallMs + elapsedMs + p.wallSkewMs)};
            line += ": time " + IsoTime(wall) + ", elapsed_ms " + std::to_string(elapsedMs) +
                    ", complete " + (p.taken == Taken::Complete ? "1" : "0") + ", saturated " +
                    std::to_string(p.saturated);
        }
        line += "\n";
        put(line);
    }
}

void TiffOutput::Close() {
    m_written.clear();
    if (!m_file.IsOpen())
        return;
    // A run without a frame leaves an earlier file as it was: a TIFF has no empty form.
    if (m_places.empty()) {
        m_file.Discard();
        return;
    }
    // The time points are every capture that began, taken or not.
    const auto channels = static_cast<uint64_t>(m_chips.size());
    const uint64_t captures =
        std::max<uint64_t>(static_cast<uint64_t>(std::max(m_run.Capture(), 1)),
                           (m_places.size() + channels - 1) / channels);
    const uint64_t pages = captures * channels;
    const uint64_t pixelsEnd = 8 + pages * m_pageBytes;
    if (pixelsEnd > kMaxOffset) {
        Fail("Can't write to " + m_file.Path().string() + ": " + std::strerror(EFBIG));
        return;
    }
    m_places.resize(pages);

    StackText text;
    text.width = static_cast<uint32_t>(m_width);
    text.pages = static_cast<uint32_t>(pages);
    text.description = ImageJDescription(
        StackShape{static_cast<int>(pages), static_cast<int>(channels), static_cast<int>(captures)},
        MeasuredIntervalS());
    text.info = [this](const std::function<void(std::string_view)>& put) { PutInfo(put); };
    text.label = [this](uint32_t page) { return Label(page); };
    // Behind the partial file's directory, which stays in force until the header points past
    // it; then it is blanked, as it may lie in pages never taken.
    const uint64_t at = std::max(pixelsEnd, m_liveAt + m_liveSize);
    std::string error;
    if (WriteStackText(m_file, at, text, error) == 0) {
        Fail(error);
        return;
    }
    if (!Zero(m_liveAt, m_liveAt + m_liveSize))
        return;
    if (!m_file.Commit(error)) {
        Fail(error);
        return;
    }
    m_written.push_back(m_file.Path());
}

}  // namespace sorvain
