/*
 * Builds the result of one call while its frames arrive. Reset fixes the chips and the width,
 * OnCaptureBegun adds a row of slots, OnFrameFinished fills one slot in the pixels and in every
 * column, and Take moves the result out. All buffers share one slot index, capture times chip
 * count plus the chip's position in the ascending chip list, so they must grow and widen together.
 * Once memoryShort is set, no more frames are stored until Reset or Take clears it.
 */
#include "python/FrameCollector.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace sorvain::python {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

double Seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

double Seconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Calls f(buffer, values per slot, fill) for the pixels and every column.
template <typename F>
bool EachBuffer(CallFrames& taken, F&& f) {
    // Each fill must have exactly its buffer's element type, because Widen deduces T from both; a
    // plain 0 for sum would not compile. The && chain stops at the first buffer that fails.
    FrameColumns& c = taken.columns;
    const size_t pixels = static_cast<size_t>(taken.width) * static_cast<size_t>(taken.width);
    return f(taken.pixels, pixels, int32_t{0}) && f(c.complete, 1, uint8_t{0}) &&
           f(c.rows, 1, int32_t{0}) && f(c.wallTime, 1, kNone) && f(c.monotonicTime, 1, kNone) &&
           f(c.temperature, 1, kNone) && f(c.intTime, 1, kNone) && f(c.sum, 1, int64_t{0}) &&
           f(c.average, 1, kNone) && f(c.mean, 1, kNone) && f(c.saturated, 1, int32_t{0}) &&
           f(c.flagged, 1, int32_t{0});
}

// The same buffer with an empty slot for a further chip at index at of every capture.
template <typename T>
bool Widen(GrowingBuffer<T>& buffer, size_t captures, size_t chips, size_t at, size_t per,
           const T& fill) {
    // Slots of later captures shift, so the data is copied into a new buffer and the old one is
    // replaced only at the end. With chips {1, 3} and chip 2 added, at is 1: in capture 1, chip 3
    // moves from slot 1 * 2 + 1 = 3 to slot 1 * 3 + 2 = 5, and slot 4 keeps the fill.
    GrowingBuffer<T> wider;
    if (!wider.Resize(captures * (chips + 1) * per, fill))
        return false;
    for (size_t t = 0; t < captures; ++t) {
        for (size_t c = 0; c < chips; ++c) {
            const size_t to = c < at ? c : c + 1;
            std::copy_n(buffer.Data() + (t * chips + c) * per, per,
                        wider.Data() + (t * (chips + 1) + to) * per);
        }
    }
    buffer = std::move(wider);
    return true;
}

}  // namespace

void FrameCollector::Reset(std::vector<int> chips, int width) {
    m_taken = CallFrames{};
    // The binary searches in AddSlot and OnFrameFinished need the chips ascending.
    std::sort(chips.begin(), chips.end());
    m_taken.chips = std::move(chips);
    m_taken.width = width;
}

CallFrames FrameCollector::Take() {
    return std::exchange(m_taken, CallFrames{});
}

bool FrameCollector::Grow(int captures, size_t chips) {
    // The capture is the outer index, so a further capture adds slots at the end and earlier slot
    // numbers stay as they are.
    const size_t slots = static_cast<size_t>(captures) * chips;
    return EachBuffer(m_taken, [slots](auto& buffer, size_t per, auto fill) {
        return buffer.Resize(slots * per, fill);
    });
}

bool FrameCollector::AddSlot(int chip) {
    std::vector<int>& chips = m_taken.chips;
    const auto at =
        static_cast<size_t>(std::lower_bound(chips.begin(), chips.end(), chip) - chips.begin());
    const auto captures = static_cast<size_t>(m_taken.captures);
    const size_t before = chips.size();
    if (!EachBuffer(m_taken, [&](auto& buffer, size_t per, auto fill) {
            return Widen(buffer, captures, before, at, per, fill);
        }))
        return false;
    // The chip joins the list only after every buffer has its slot, since the list's length and
    // order decide where a slot lies.
    chips.insert(chips.begin() + static_cast<std::ptrdiff_t>(at), chip);
    return true;
}

void FrameCollector::OnCaptureBegun(const CaptureBegun&) {
    if (m_taken.memoryShort)
        return;
    ++m_taken.captures;
    if (!Grow(m_taken.captures, m_taken.chips.size())) {
        // The count is taken back so that it covers only captures that have slots in every buffer.
        --m_taken.captures;
        m_taken.memoryShort = true;
        if (onMemoryShort)
            onMemoryShort();
    }
}

void FrameCollector::OnFrameFinished(const ChipFrameValue& frame) {
    // Counted before the checks below, so a frame that is not stored for its width or for lack of
    // memory still enters taken and the statistics.
    ++m_taken.taken;
    m_taken.statistics.Add(frame);
    // One result holds frames of one size, as the TIFF stack does.
    if (m_taken.memoryShort || frame.width != m_taken.width)
        return;
    // A frame may come without a capture begun; it then opens capture 0 itself, as the slot below
    // needs at least one.
    if (m_taken.captures == 0)
        OnCaptureBegun({});
    const auto found = std::lower_bound(m_taken.chips.begin(), m_taken.chips.end(), frame.chip);
    if ((found == m_taken.chips.end() || *found != frame.chip) && !AddSlot(frame.chip))
        m_taken.memoryShort = true;
    if (m_taken.memoryShort) {
        if (onMemoryShort)
            onMemoryShort();
        return;
    }
    // Searched again because AddSlot may have changed the list. With chips {1, 2, 4} in the third
    // capture, chip 2 gets slot 2 * 3 + 1 = 7, and at width 12 its pixels start at 7 * 144 = 1008.
    const size_t slot = static_cast<size_t>(m_taken.captures - 1) * m_taken.chips.size() +
                        static_cast<size_t>(std::lower_bound(m_taken.chips.begin(),
                                                             m_taken.chips.end(), frame.chip) -
                                            m_taken.chips.begin());
    const auto width = static_cast<size_t>(frame.width);
    int32_t* out = m_taken.pixels.Data() + slot * width * width;
    for (size_t r = 0; r < width; ++r)
        std::copy_n(frame.values[r].begin(), width, out + r * width);

    FrameColumns& c = m_taken.columns;
    c.complete[slot] = frame.complete ? 1 : 0;
    c.rows[slot] = frame.rows;
    c.wallTime[slot] = Seconds(frame.begun.wall);
    c.monotonicTime[slot] = Seconds(frame.begun.monotonic);
    c.temperature[slot] = static_cast<double>(frame.settings.temperature);
    // Chips count from 1 and the channels from 0, so chip 1 reads intTime[0].
    c.intTime[slot] =
        static_cast<double>(frame.settings.intTime[static_cast<size_t>(frame.chip - 1)]);
    c.sum[slot] = frame.sum;
    c.average[slot] = frame.average ? static_cast<double>(*frame.average) : kNone;
    c.mean[slot] = frame.mean.value_or(kNone);
    c.saturated[slot] = frame.saturated;
    c.flagged[slot] = frame.flagged;
    if (!m_taken.settings)
        m_taken.settings = frame.settings;
    if (onFrame)
        onFrame({m_taken.captures - 1, frame.chip, frame.width, out});
}

void FrameCollector::OnSeriesFinished(const SeriesFinished& event) {
    // The clamp keeps the copy inside frameAverages whatever chip count the event carries; a
    // negative one leaves seriesAverages empty.
    const int chips = std::clamp(event.chips, 0, static_cast<int>(event.frameAverages.size()));
    m_taken.seriesAverages.assign(event.frameAverages.begin(), event.frameAverages.begin() + chips);
    // The series' own: a capture a stop cut short is not in them.
    m_taken.statistics = event.statistics;
}

}  // namespace sorvain::python
