/*
 * Writes each finished chip frame as one page of a TIFF through libtiff and describes the stack
 * when it is closed. Open creates the file and starts the run record, which the frame events fill,
 * while OnFrameFinished adds the pages and notes them in m_pages. Close ends the file, and
 * Describe then opens it again to put the final text on the first page. A null m_tiff means no
 * file is open and turns further frames and Close into no-ops.
 */
#include "acquisition/TiffStack.h"

#include <tiffio.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "acquisition/ImageJDescription.h"
#include "acquisition/OutputFile.h"

namespace sorvain {
namespace {

// Keeps libtiff's complaint for the report instead of letting it print.
int KeepError(TIFF*, void* userData, const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *static_cast<std::string*>(userData) = text;
    // Nonzero tells libtiff the message is dealt with, so its global handler stays out.
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

using Options = std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)>;

// error must outlive every TIFF handle opened with these options, as the handler writes to it
// through the stored pointer. The options themselves may be freed once the open call returns.
Options MakeOptions(std::string& error) {
    Options options(TIFFOpenOptionsAlloc(), &TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
    return options;
}

}  // namespace

bool TiffStack::Open(const std::filesystem::path& path, bool replace, RunInfo info) {
    // Must come first: it may still describe the previous stack, which needs the old m_path, m_run
    // and m_pages.
    Close();
    m_path = path;
    m_run.Begin(std::move(info));
    m_pages.clear();
    std::string error;
    const int fd = CreateOutputFile(path, replace, error);
    if (fd < 0) {
        m_run.Fail(error);
        return false;
    }
    Options options = MakeOptions(m_libraryError);
    m_tiff = TIFFFdOpenExt(fd, path.c_str(), "w", options.get());
    // libtiff owns the descriptor only after a successful open, so on failure it is closed here.
    if (m_tiff == nullptr) {
        ::close(fd);
        m_run.Fail("Can't create " + path.string() + ": " + m_libraryError);
        return false;
    }
    return true;
}

void TiffStack::Close() {
    if (m_tiff == nullptr)
        return;
    TIFFClose(m_tiff);
    m_tiff = nullptr;
    // Runs after TIFFClose because Describe opens the same path again; a stack without pages has
    // no first page to describe.
    if (!m_pages.empty())
        Describe();
}

void TiffStack::Describe() {
    // The page count is known only now: the first page's description is written again.
    Options options = MakeOptions(m_libraryError);
    TIFF* tiff = TIFFOpenExt(m_path.c_str(), "r+", options.get());
    const std::string text = ImageJDescription(ShapeOf(m_pages), m_run.Lines());
    // Directory 0 is the first page and has to be current before its field is set.
    // TIFFRewriteDirectory puts the changed directory at the end of the file and relinks it, so a
    // longer text fits.
    const bool done = tiff != nullptr && TIFFSetDirectory(tiff, 0) != 0 &&
                      TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, text.c_str()) != 0 &&
                      TIFFRewriteDirectory(tiff) != 0;
    if (tiff != nullptr)
        TIFFClose(tiff);
    if (!done)
        m_run.Fail("Can't write to " + m_path.string() + ": " + m_libraryError);
}

void TiffStack::OnSeriesBegun(const SeriesBegun& event) {
    m_run.OnSeriesBegun(event);
}

void TiffStack::OnFrameBegun(const FrameBegun& event) {
    m_run.OnFrameBegun(event);
}

void TiffStack::OnFrameFinished(const FrameFinished& event) {
    if (m_tiff == nullptr)
        return;
    const auto width = static_cast<uint32_t>(event.width);
    std::vector<uint16_t> pixels(static_cast<size_t>(width * width));
    // Without the clamp the cast would wrap: 70000 would become 4464 and -1 would become 65535.
    for (int r = 0; r < event.width; ++r)
        for (int k = 0; k < event.width; ++k)
            pixels[static_cast<size_t>(r * event.width + k)] =
                static_cast<uint16_t>(std::clamp(event.frame[r][k], 0, 65535));
    char name[48];
    std::snprintf(name, sizeof name, "frame %d chip %d", m_run.Capture(), event.chip);
    // TIFFWriteDirectory starts a fresh directory, so each page sets its tags anew.
    TIFFSetField(m_tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, width);
    TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(m_tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // One strip holds the whole page, so the single write of strip 0 below covers all rows.
    TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, width);
    TIFFSetField(m_tiff, TIFFTAG_PAGENAME, name);
    if (m_pages.empty()) {
        // Until the stack is closed, readers take it as a plain stack of its pages.
        std::string text = "ImageJ=1.11a\n";
        for (const std::string& line : m_run.Lines())
            text += line + "\n";
        TIFFSetField(m_tiff, TIFFTAG_IMAGEDESCRIPTION, text.c_str());
    }
    errno = 0;
    const auto bytes = static_cast<tmsize_t>(pixels.size() * sizeof(uint16_t));
    if (TIFFWriteEncodedStrip(m_tiff, 0, pixels.data(), bytes) != bytes ||
        TIFFWriteDirectory(m_tiff) == 0) {
        const std::string failure = WriteFailureText(m_path);
        // The pages written so far stay: the directory chain ends before this one.
        TIFFClose(m_tiff);
        m_tiff = nullptr;
        m_run.Fail(failure);
        return;
    }
    // Reached only after a full write, so m_pages lists no page that failed.
    m_pages.emplace_back(m_run.Capture(), event.chip);
}

}  // namespace sorvain
