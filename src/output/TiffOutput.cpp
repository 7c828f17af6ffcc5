#include "output/TiffOutput.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "output/ImageJDescription.h"
#include "output/TiffDirectory.h"

namespace sorvain {
namespace {

std::string PagePixels(const ChipFrameValue& frame) {
    std::string out;
    out.reserve(static_cast<size_t>(frame.Pixels()) * 2);
    for (int r = 0; r < frame.width; ++r) {
        for (int k = 0; k < frame.width; ++k) {
            const auto v = static_cast<uint16_t>(std::clamp(frame.values[r][k], 0, 65535));
            out += static_cast<char>(v & 0xFF);
            out += static_cast<char>(v >> 8);
        }
    }
    return out;
}

std::string PageLabel(int capture, int chip) {
    return "frame " + std::to_string(capture) + " chip " + std::to_string(chip);
}

}  // namespace

bool TiffOutput::Open(const OutputRun& run) {
    m_run.Begin(run.info, run.request, run.settings, run.start);
    m_regions = run.regions;
    m_replace = run.replace;
    m_taken.clear();
    m_width = 0;
    m_end = 8;
    m_nextField = 4;
    std::string error;
    if (!m_pages.Open(run.path, run.replace, error) || !m_pages.Write(TiffHeader(0), error)) {
        m_pages.Discard();
        m_run.Fail(error);
        return false;
    }
    return true;
}

void TiffOutput::Fail(const std::string& error) {
    m_pages.Discard();
    m_taken.clear();
    m_run.Fail(error);
}

void TiffOutput::OnFrameFinished(const ChipFrameValue& frame) {
    m_run.OnFrameFinished(frame);
    if (!m_pages.IsOpen())
        return;
    // One stack holds pages of one size: a frame of another size is left out of it.
    if (m_width != 0 && frame.width != m_width)
        return;
    m_width = frame.width;
    const std::string pixels = PagePixels(frame);
    TiffPageTags tags;
    tags.width = tags.height = static_cast<uint32_t>(frame.width);
    tags.stripOffset = static_cast<uint32_t>(m_end);
    tags.pageName = PageLabel(m_run.Capture(), frame.chip);
    const uint64_t directory = m_end + pixels.size();
    const std::string ifd = TiffDirectory(tags, static_cast<uint32_t>(directory), 0);
    if (directory + ifd.size() > std::numeric_limits<uint32_t>::max()) {
        errno = EFBIG;
        Fail("Can't write to " + m_pages.Path().string() + ": " + std::strerror(EFBIG));
        return;
    }
    std::string pointer;
    for (int i = 0; i < 4; ++i)
        pointer += static_cast<char>((directory >> (8 * i)) & 0xFF);
    std::string error;
    if (!m_pages.WriteAt(m_end, pixels + ifd, error) ||
        !m_pages.WriteAt(m_nextField, pointer, error)) {
        Fail(error);
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        frame.begun.monotonic - m_run.Start().monotonic);
    m_taken.push_back({m_run.Capture(), frame.chip, frame.rows, frame.complete, m_end,
                       frame.begun.wall, elapsed.count()});
    m_nextField = NextDirectoryField(tags, static_cast<uint32_t>(directory));
    m_end = directory + ifd.size() + (ifd.size() % 2);
}

void TiffOutput::Close() {
    m_written.clear();
    if (!m_pages.IsOpen())
        return;
    // A run without a frame leaves an earlier file as it was: a TIFF has no empty form.
    if (m_taken.empty()) {
        m_pages.Discard();
        return;
    }
    if (WriteStack())
        m_written.push_back(m_pages.Path());
    m_pages.Discard();
}

bool TiffOutput::WriteStack() {
    // The channels are the chips the run asked for and those that delivered, in chip order;
    // the time points every capture that began.
    std::vector<int> chips;
    const FrameSettings& s = m_run.Settings();
    for (int chip = 1; chip <= 4; ++chip) {
        const bool asked = chip <= s.chipsInstalled && s.channels[static_cast<size_t>(chip - 1)];
        const bool delivered = std::any_of(m_taken.begin(), m_taken.end(),
                                           [chip](const Page& p) { return p.chip == chip; });
        if (asked || delivered)
            chips.push_back(chip);
    }
    const int captures = std::max(m_run.Capture(), m_taken.back().capture);
    const auto channels = static_cast<int>(chips.size());
    std::map<std::pair<int, int>, const Page*> byPlace;
    for (const Page& page : m_taken)
        byPlace[{page.capture, page.chip}] = &page;  // a chip's last frame of a capture counts

    const auto width = static_cast<uint32_t>(m_width);
    const uint64_t pageBytes = uint64_t{width} * width * 2;
    const uint64_t images = static_cast<uint64_t>(captures) * static_cast<uint64_t>(channels);
    std::vector<std::string> labels;
    std::string info;
    for (const std::string& line : m_run.Lines())
        info += line + "\n";
    for (const std::string& line : m_run.EndLines())
        info += line + "\n";
    if (m_regions)
        for (const std::string& line : RegionLines(*m_regions))
            info += line + "\n";
    for (int t = 1; t <= captures; ++t) {
        for (int chip : chips) {
            std::string label = PageLabel(t, chip);
            auto found = byPlace.find({t, chip});
            if (found == byPlace.end()) {
                label += " not taken";
                info += label + "\n";
            } else {
                const Page& p = *found->second;
                if (!p.complete)
                    label += " incomplete: " + std::to_string(p.rows) + " of " +
                             std::to_string(m_width) + " rows";
                info += label + ": time " + IsoTime(p.wall) + ", elapsed_ms " +
                        std::to_string(p.elapsedMs) + ", complete " + (p.complete ? "1" : "0") +
                        "\n";
            }
            labels.push_back(label);
        }
    }

    // The interval between time points: the one asked for, or the one measured.
    double interval = 0.0;
    if (m_run.Request().intervalMs && *m_run.Request().intervalMs > 0)
        interval = *m_run.Request().intervalMs / 1000.0;
    else if (captures > 1)
        interval = static_cast<double>(m_taken.back().elapsedMs - m_taken.front().elapsedMs) /
                   1000.0 / (m_taken.back().capture - m_taken.front().capture);
    StackShape shape{static_cast<int>(images), channels, captures};
    TiffPageTags first;
    first.width = first.height = width;
    first.stripOffset = 8;
    first.pageName = labels.front();
    first.description = ImageJDescription(shape, interval, m_run.Lines());
    ImageJMetadata(info, labels, first);

    PendingFile out;
    std::string error;
    if (!out.Open(m_pages.Path(), m_replace, error)) {
        m_run.Fail(error);
        return false;
    }
    // Header, every page's pixels in one block, then the directories.
    uint64_t at = 8 + images * pageBytes;
    std::string block = TiffHeader(static_cast<uint32_t>(at));
    // Written a megabyte at a time: a stack of 20,000 frames need not sit in memory.
    auto flush = [&](size_t atLeast) {
        if (block.size() < atLeast || !error.empty())
            return;
        if (out.Write(block, error))
            block.clear();
    };
    std::string pixels(pageBytes, '\0');
    for (int t = 1; t <= captures && error.empty(); ++t) {
        for (int chip : chips) {
            std::fill(pixels.begin(), pixels.end(), '\0');
            auto found = byPlace.find({t, chip});
            if (found != byPlace.end() && ::pread(m_pages.Fd(), pixels.data(), pixels.size(),
                                                  static_cast<off_t>(found->second->offset)) !=
                                              static_cast<ssize_t>(pixels.size()))
                error = "Can't read " + m_pages.PartialPath().string() + ": " +
                        std::strerror(errno != 0 ? errno : EIO);
            block += pixels;
            flush(1u << 20);
        }
    }
    for (uint64_t page = 0; page < images && error.empty(); ++page) {
        TiffPageTags tags = page == 0 ? first : TiffPageTags{};
        tags.width = tags.height = width;
        tags.stripOffset = static_cast<uint32_t>(8 + page * pageBytes);
        tags.pageName = labels[page];
        const uint64_t size = TiffDirectory(tags, 0, 0).size();
        const uint64_t next = page + 1 < images ? at + size + size % 2 : 0;
        if (at + size + size % 2 > std::numeric_limits<uint32_t>::max()) {
            error = "Can't write to " + m_pages.Path().string() + ": " + std::strerror(EFBIG);
            break;
        }
        block += TiffDirectory(tags, static_cast<uint32_t>(at), static_cast<uint32_t>(next));
        if (size % 2 != 0)
            block += '\0';
        at += size + size % 2;
        flush(1u << 20);
    }
    if (error.empty() && out.Write(block, error) && out.Commit(error))
        return true;
    out.Discard();
    m_run.Fail(error);
    return false;
}

}  // namespace sorvain
