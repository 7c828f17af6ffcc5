// The cost of the image page's row path: one row reply from decode to stored value, text line
// and log write; the cost of appending a row line to a short and to a very long output text; and
// the simulated instrument's cost of answering a series.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/RowText.h"
#include "app/Session.h"
#include "protocol/Catalogue.h"
#include "sim/SimulatedInstrument.h"

namespace {

using namespace sorvain;
namespace fs = std::filesystem;

// A row reply of chip index k (type (k << 4) | 2 or | 8) with varied raw bytes.
Packet RowReply(int k, int width, int row) {
    Packet reply{};
    reply[2] = kCmdImage;
    reply[4] = static_cast<uint8_t>((k << 4) | (width == 12 ? 0x02 : 0x08));
    reply[5] = static_cast<uint8_t>(row);
    for (int i = 0; i < width; ++i) {
        reply[6 + 2 * i] = static_cast<uint8_t>(0x20 + 7 * row + 3 * i);  // low byte
        reply[7 + 2 * i] = static_cast<uint8_t>(0x30 + (row + i) % 16);   // high byte
    }
    return reply;
}

// The instrument end: CaptureFrame is answered with a prepared frame of rows, anything else
// with its echo. Nothing is allocated per report.
struct BenchTransport : Transport {
    std::vector<Packet> frame;  // the rows of chip index 0 at the bench's width
    size_t nextRow = 0;
    bool rowsPending = false;
    Packet echo{};
    bool echoPending = false;
    bool open = false;

    std::vector<HidInterfaceInfo> Enumerate() override {
        return {{"bench-0", kVendorId, kProductId, true}};
    }
    bool Open(const std::string&) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool Write(std::span<const uint8_t> report) override {
        const uint8_t* p = report.data() + 1;
        if (p[1] == kCmdImage && p[2] == 0x0C) {
            rowsPending = true;
            nextRow = 0;
            return true;
        }
        echo.fill(0);
        echo[2] = p[1];
        echo[4] = p[3];
        if (p[1] == kCmdQuery && p[3] == kTypePowerSaving)
            echo[5] = 1;
        echoPending = true;
        return true;
    }
    ReadOutcome Read(std::span<uint8_t> report, int) override {
        const Packet* reply = nullptr;
        if (rowsPending && nextRow < frame.size()) {
            reply = &frame[nextRow++];
            rowsPending = nextRow < frame.size();
        } else if (echoPending) {
            reply = &echo;
            echoPending = false;
        } else {
            return ReadOutcome::TimedOut;
        }
        std::copy_n(reply->begin(), std::min<size_t>(64, report.size() - 1), report.begin() + 1);
        return ReadOutcome::Completed;
    }
    uint16_t InputReportLength() const override { return kReportSize; }
    uint16_t OutputReportLength() const override { return kReportSize; }
};

// A std::string output box. Append mode adds the new text, as the program's box does; reset
// mode sets the box's whole text again after every append, for comparison.
struct BenchUi : UiSink {
    bool resetWholeText = false;
    std::string whole;
    std::string box;

    void SetDeviceStatus(const std::string&) override {}
    void ShowMessage(const MessageBox&) override {}
    void SetIntTimeText(int, const std::string&) override {}
    void SelectBinningItem(int, int) override {}
    void SetTemperatureText(const std::string&) override {}
    void AppendOutput(std::string_view text) override {
        if (resetWholeText) {
            whole += text;
            box.assign(whole);
        } else {
            box += text;
        }
    }
    void ClearOutput() override {
        whole.clear();
        box.clear();
    }
    void ShowImage(const MemoryImage&, ImageSize, const PictureContent&) override {}
    void SetImageControls(const ImageControls&) override {}
    void SetCalibrationStatus(const std::string&) override {}
    void SetFirmwareText(const std::string&) override {}
};

struct NoTimer : KineticTimer {
    void StartKineticTimer(int) override {}
    void StopKineticTimer() override {}
};

// A started session with four calibrated chips in a folder of its own, removed at the end.
struct BenchSession {
    fs::path dir;
    BenchTransport transport;
    BenchUi ui;
    NoTimer timer;
    std::unique_ptr<Session> session;

    explicit BenchSession(int width) {
        static int runs = 0;
        dir = fs::temp_directory_path() /
              ("sorvain-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
        fs::create_directories(dir / "Trim");
        std::ofstream trim(dir / "Trim" / "trim.dat", std::ios::binary);
        for (int c = 1; c <= 4; ++c) {
            trim << "DEF CHIP" << c << " {\r\nKb {";
            for (int g = 0; g < 12; ++g)
                trim << " 1.01 " << 0.5 * g << " 0.98 3.25";
            trim << " }\r\nFpn_lg {";
            for (int g = 0; g < 12; ++g)
                trim << " " << 40 + g;
            trim << " }\r\n}\r\n";
        }
        trim.close();
        std::ofstream(dir / "Config.json") << "{\"FrameSize\":" << (width == 12 ? 0 : 1) << "}";
        for (int r = 0; r < width; ++r)
            transport.frame.push_back(RowReply(0, width, r));

        SessionOptions options;
        options.configPath = dir / "Config.json";
        options.workingDir = dir;
        options.clock = [] { return LocalTime{2026, 12, 15, 9, 5, 7}; };
        session = std::make_unique<Session>(transport, ui, timer, options);
        session->StartUp();
    }
    ~BenchSession() {
        session.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// One chip's frame per iteration, requested as a capture does, with the frame log on: every
// row is decoded, corrected, stored, summed, turned into its line, appended to the output and
// written to the log; the log is flushed at the frame's end. Reported per row.
void BM_RowReplyWithLog(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    BenchSession bench(width);
    ImagePage& page = bench.session->Image();
    SharedState& shared = bench.session->State();
    page.OnLogEnable(true);
    if (!shared.g_bLogActive) {
        state.SkipWithError("the log could not be opened");
        return;
    }
    for (auto _ : state) {
        shared.g_nCaptureChip = 0;
        page.RequestChipFrame(width);
        // Keep the text from growing without end; the append cost is measured separately.
        if (bench.ui.box.size() > (1u << 20))
            page.ClearBuffer();
    }
    benchmark::DoNotOptimize(shared.g_FrameData[0][width - 1][width - 1]);
    page.OnLogEnable(false);
    state.SetItemsProcessed(state.iterations() * width);
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * width),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RowReplyWithLog)->Arg(12)->Arg(24)->Unit(benchmark::kMicrosecond);

// One 24-wide row handled while the output text holds `lines` lines: the page appends the row
// line to its text and to the box. The text is cut back to its starting length after every
// frame (keeping its capacity), so it stays at that size. Arg 1 = 1 sets the box's whole text
// again after every row instead of appending.
void BM_AppendRowToOutput(benchmark::State& state) {
    const auto lines = static_cast<size_t>(state.range(0));
    BenchSession bench(24);
    bench.ui.resetWholeText = state.range(1) != 0;
    ImagePage& page = bench.session->Image();
    SharedState& shared = bench.session->State();

    // A frame's worth of real lines, repeated up to the wanted count.
    shared.g_nCaptureChip = 0;
    page.RequestChipFrame(24);
    const std::string frameText = bench.ui.box;
    const auto frameLines =
        static_cast<size_t>(std::count(frameText.begin(), frameText.end(), '\n'));
    page.ClearBuffer();
    std::string filled;
    for (size_t n = 0; n < lines; n += frameLines)
        filled += frameText;
    // Room for the appended frame up front: the one doubling of a 50 MB text would otherwise
    // be charged to however many iterations the run happens to make.
    const size_t base = filled.size();
    for (std::string* text : {&bench.ui.whole, &bench.ui.box}) {
        text->reserve(base + (1u << 16));
        text->assign(filled);
    }

    std::vector<sorvain::RowReply> rows;
    for (const Packet& p : bench.transport.frame) {
        sorvain::RowReply row;
        row.chip = 1;
        row.row = p[5];
        row.width = 24;
        row.type = 0x08;
        std::copy_n(p.begin() + 6, kRowRawBytes, row.raw.begin());
        rows.push_back(row);
    }
    size_t r = 0;
    for (auto _ : state) {
        page.OnRowReply(rows[r]);
        if (++r == rows.size()) {
            r = 0;
            bench.ui.whole.resize(base);
            bench.ui.box.resize(base);
        }
    }
    state.counters["text_MB"] = static_cast<double>(base) / 1e6;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendRowToOutput)
    ->Args({1000, 0})
    ->Args({500000, 0})
    ->Args({1000, 1})
    ->Args({500000, 1})
    ->Unit(benchmark::kNanosecond);

// The text lines of one series capture of four 24 x 24 chips, row by row, as a replayed series
// makes them: varied values of three and four digits, the default text options. The string is
// emptied after each capture and keeps its capacity. Reported per row; the fixed-count variant
// is the one to run under callgrind (--toggle-collect='sorvain::AppendRowLine*').
void BM_RowText(benchmark::State& state) {
    constexpr int kWidth = 24;
    std::vector<int32_t> values(kWidth * kWidth);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 96 + static_cast<int32_t>((i * 2654435761u) % 1900);
    const TextOptions options;
    std::string out;
    out.reserve(1u << 16);
    int64_t frames = 0;
    for (auto _ : state) {
        ++frames;
        for (int chip = 1; chip <= 4; ++chip) {
            int64_t sum = 0;
            for (int row = 0; row < kWidth; ++row) {
                const std::span<const int32_t> rowValues(values.data() + row * kWidth, kWidth);
                for (const int32_t v : rowValues)
                    sum += v;
                RowLine line{.chip = chip,
                             .row = row,
                             .values = rowValues,
                             .frameSum = sum,
                             .chipsInstalled = 4,
                             .temperature = 24.37f,
                             .intTime = 1.0f,
                             .kineticFrames = static_cast<int>(frames),
                             .kineticRunning = true,
                             .time = LocalTime{2026, 12, 15, 9, 5, 7}};
                AppendRowLine(out, line, options);
            }
        }
        benchmark::DoNotOptimize(out.data());
        out.clear();
    }
    state.SetItemsProcessed(state.iterations() * 4 * kWidth);
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 4 * kWidth),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RowText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowText)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The simulated instrument alone answering a series: per iteration one capture of each of four
// 24 x 24 chips written and its 24 rows read, as `--simulate=4 kinetic` asks for them. The
// encoder's kept answers fill over the first captures, so the fixed 200-iteration variant is the
// one to compare under callgrind (--toggle-collect='sorvain::SimulatedInstrument::*').
void BM_SimulatedCaptures(benchmark::State& state) {
    SimulatedInstrument instrument(SimConfig{});
    instrument.Open(SimulatedInstrument::kPath);
    std::array<uint8_t, kReportSize + 1> report{};
    const auto send = [&](auto build, auto... args) {
        Packet tx{};
        build(tx, args...);
        std::copy(tx.begin(), tx.end(), report.begin() + 1);
        instrument.Write(report);
        while (instrument.Read(report, 0) == ReadOutcome::Completed) {
        }
    };
    for (uint8_t k = 0; k < 4; ++k)
        send(BuildReadEepromTrim, k);
    for (auto _ : state) {
        for (uint8_t k = 0; k < 4; ++k)
            send(BuildCaptureFrame, k, true, false);
        benchmark::DoNotOptimize(report.data());
    }
    state.SetItemsProcessed(state.iterations() * 4 * 24);
}
BENCHMARK(BM_SimulatedCaptures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimulatedCaptures)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
