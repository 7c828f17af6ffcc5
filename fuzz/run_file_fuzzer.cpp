// Reads arbitrary bytes as a run's CSV or TIFF, as analyse and "Open run..." do, and plays what
// was read to a listener: every frame it hands on lies within the bounds the outputs rely on.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "output/RunFile.h"
#include "output/RunPlayback.h"

namespace {

struct Bounds : sorvain::FrameListener {
    void OnCaptureBegun(const sorvain::CaptureBegun&) override { ++captures; }
    void OnFrameFinished(const sorvain::ChipFrameValue& f) override {
        Check(f.chip >= 1 && f.chip <= 4 && (f.width == 12 || f.width == 24));
        Check(f.rows >= 0 && f.rows <= f.width && f.complete == f.average.has_value());
        Check(f.saturated >= 0 && f.saturated <= f.Pixels());
        Check(captures >= 1);
    }
    int captures = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvain;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const RunRead read = ReadRunBytes(bytes, "fuzz");
    Check(read.run.has_value() != !read.error.empty());
    if (!read.run)
        return 0;
    Check(read.run->frames.size() <= kMaxRunFrames &&
          read.run->captures <= static_cast<int>(kMaxRunFrames));
    Bounds bounds;
    PlayRun(*read.run, {&bounds});
    Check(bounds.captures == read.run->captures);
    return 0;
}
