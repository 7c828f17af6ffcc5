// Nanoseconds per pixel of each correction variant over a 24 x 24 frame of varied raw bytes, one
// pixel at a time and one row reply at a time; beside them, in the same run so that the ratios
// hold whatever the machine's load, the plain reference the tests compare with and two floors
// for the row: the reference's formula as a plain loop over the row, and a memcpy of the row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "calibration/CorrectionReference.h"
#include "calibration/PixelCorrection.h"
#include "calibration/TrimStore.h"

namespace {

constexpr int kWidth = 24;
constexpr int kPixels = kWidth * kWidth;

struct Raw {
    uint8_t hb;
    uint8_t lb;
};

std::array<Raw, kPixels> Frame() {
    std::array<Raw, kPixels> frame{};
    uint32_t x = 12345;
    for (Raw& raw : frame) {
        x = x * 1664525u + 1013904223u;
        raw = {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16)};
    }
    return frame;
}

// version 0: classic; 2 with eeprom false: six doubles; 2 with eeprom true: integer.
sorvain::CTrimStore Store(int32_t version, bool eeprom) {
    sorvain::CTrimStore store;
    store.m_bEepromTrim = eeprom;
    for (sorvain::TrimChip& chip : store.m_chips) {
        chip.Version = version;
        for (int r = 0; r < sorvain::kTrimColumns; ++r) {
            chip.Kb[r] = {1.01, -0.5 + 0.1 * r, 0.98, 3.25, 12.0, -1.5};
            chip.KbInt[r] = {32000 + r, -300, 31000, 420, 1536 + r, -40};
            chip.Fpn_lg[r] = 100.5 + r;
            chip.Fpn_hg[r] = 98.25 - r;
            chip.FpnLgInt[r] = 101 + r;
            chip.FpnHgInt[r] = 97 - r;
        }
    }
    return store;
}

template <auto Correct>
void CorrectFrame(benchmark::State& state, int32_t version, bool eeprom) {
    const sorvain::CTrimStore store = Store(version, eeprom);
    const auto frame = Frame();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kPixels; ++i) {
            int32_t code = 0;
            sum += Correct(store, i % kWidth, frame[i].hb, frame[i].lb, kWidth, 1 + (i & 3), i & 1,
                           code);
            sum += code;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    // Seconds per pixel, shown with its SI prefix (e.g. "25n" for 25 ns).
    state.counters["per_pixel"] = benchmark::Counter(
        kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The frame as row replies: (lb, hb) pairs in reply order.
std::array<uint8_t, 2 * kPixels> Replies() {
    std::array<uint8_t, 2 * kPixels> replies{};
    const auto frame = Frame();
    for (int i = 0; i < kPixels; ++i) {
        replies[2 * i] = frame[i].lb;
        replies[2 * i + 1] = frame[i].hb;
    }
    return replies;
}

void CorrectRows(benchmark::State& state, int32_t version, bool eeprom) {
    const sorvain::CTrimStore store = Store(version, eeprom);
    const auto replies = Replies();
    std::array<int32_t, kWidth> values{};
    std::array<int32_t, kWidth> codes{};
    for (auto _ : state) {
        int64_t sum = 0;
        for (int row = 0; row < kWidth; ++row) {
            sorvain::CorrectRow(store, std::span(replies).subspan(2 * kWidth * row, 2 * kWidth),
                                kWidth, 1 + (row & 3), row & 1, values, codes);
            for (int i = 0; i < kWidth; ++i) {
                sum += values[i] + codes[i];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.counters["per_pixel"] = benchmark::Counter(
        kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The formula alone as a plain loop over each row: the variant and the chip's trim chosen once
// per row, as CorrectRow does, and no cache.
template <auto Formula>
void PlainRows(benchmark::State& state, int32_t version, bool eeprom) {
    const sorvain::CTrimStore store = Store(version, eeprom);
    const auto replies = Replies();
    std::array<int32_t, kWidth> values{};
    std::array<int32_t, kWidth> codes{};
    for (auto _ : state) {
        int64_t sum = 0;
        for (int row = 0; row < kWidth; ++row) {
            const sorvain::TrimChip& trim = store.m_chips[row & 3];
            const uint8_t* reply = replies.data() + 2 * kWidth * row;
            for (int i = 0; i < kWidth; ++i) {
                values[i] =
                    Formula(store, trim, i / 2, reply[2 * i + 1], reply[2 * i], row & 1, codes[i]);
            }
            for (int i = 0; i < kWidth; ++i) {
                sum += values[i] + codes[i];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.counters["per_pixel"] = benchmark::Counter(
        kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The classic correction as a plain loop over each row, the code a chain of conditions, no
// terms kept: the yardstick CorrectRow is compared with. It must give CorrectRow's results.
void PlainClassicRow(const sorvain::CTrimStore& store, const uint8_t* reply, int32_t chip,
                     int32_t lowGain, int32_t* values, int32_t* codes) {
    using sorvain::reference::Trunc;
    const sorvain::TrimChip& trim = store.m_chips[chip - 1];
    for (int i = 0; i < kWidth; ++i) {
        const int g = i / 2;
        const uint8_t lb = reply[2 * i];
        const uint8_t hb = reply[2 * i + 1];
        const auto& kb = trim.Kb[g];
        const double v = hb >= 128 ? (kb[0] * hb + kb[1]) + kb[3] : kb[0] * hb + kb[1];
        const int64_t c =
            Trunc(((int64_t{Trunc(v)} + lb - 127) * kb[2]) * (1 - hb / 400.0) * 0.0625 + v);
        const int64_t fine = std::clamp<int64_t>(lb + c, 0, 255);
        const int64_t coarse = (hb & 0x0F) * 16 + 7;
        const int64_t dC = coarse - c;
        const int64_t dF = coarse - fine;
        const int32_t code = dC > 275              ? 1
                             : dC > 255 && dF > 28 ? 2
                             : dC > 191 && dF > 52 ? 3
                             : dF > 96             ? 4
                             : dC < -20            ? 5
                             : dC < 0 && dF < -28  ? 6
                             : dC < 64 && dF < -52 ? 7
                             : dF < -96            ? 8
                                                   : 0;
        const int64_t result = (hb >> 4) * 256 + (code == 0 ? fine : coarse);
        const double fpn = lowGain != 0 ? trim.Fpn_lg[g] : trim.Fpn_hg[g];
        values[i] = static_cast<int32_t>(
            std::clamp<int64_t>(result - Trunc(fpn) + 100, 0, std::numeric_limits<int32_t>::max()));
        codes[i] = code;
    }
}

void BM_PlainLoopClassic(benchmark::State& state) {
    const sorvain::CTrimStore store = Store(0, false);
    const auto replies = Replies();
    std::array<int32_t, kWidth> values{};
    std::array<int32_t, kWidth> codes{};
    std::array<int32_t, kWidth> libraryValues{};
    std::array<int32_t, kWidth> libraryCodes{};
    for (int row = 0; row < kWidth; ++row) {
        PlainClassicRow(store, replies.data() + 2 * kWidth * row, 1 + (row & 3), row & 1,
                        values.data(), codes.data());
        sorvain::CorrectRow(store, std::span(replies).subspan(2 * kWidth * row, 2 * kWidth), kWidth,
                            1 + (row & 3), row & 1, libraryValues, libraryCodes);
        if (values != libraryValues || codes != libraryCodes) {
            state.SkipWithError("the plain loop does not give CorrectRow's results");
            return;
        }
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int row = 0; row < kWidth; ++row) {
            PlainClassicRow(store, replies.data() + 2 * kWidth * row, 1 + (row & 3), row & 1,
                            values.data(), codes.data());
            for (int i = 0; i < kWidth; ++i) {
                sum += values[i] + codes[i];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.counters["per_pixel"] = benchmark::Counter(
        kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Copying each row reply's bytes: what no correction of the row can go below.
void BM_CopyRow(benchmark::State& state) {
    const auto replies = Replies();
    std::array<uint8_t, 2 * kWidth> row{};
    for (auto _ : state) {
        for (int r = 0; r < kWidth; ++r) {
            std::memcpy(row.data(), replies.data() + 2 * kWidth * r, row.size());
            benchmark::DoNotOptimize(row.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.counters["per_pixel"] = benchmark::Counter(
        kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CorrectClassic(benchmark::State& state) {
    CorrectFrame<sorvain::CorrectPixel>(state, 0, false);
}
void BM_CorrectV2(benchmark::State& state) {
    CorrectFrame<sorvain::CorrectPixel>(state, 2, false);
}
void BM_CorrectV2Int(benchmark::State& state) {
    CorrectFrame<sorvain::CorrectPixel>(state, 2, true);
}
void BM_ReferenceClassic(benchmark::State& state) {
    CorrectFrame<sorvain::reference::CorrectPixel>(state, 0, false);
}
void BM_ReferenceV2(benchmark::State& state) {
    CorrectFrame<sorvain::reference::CorrectPixel>(state, 2, false);
}
void BM_ReferenceV2Int(benchmark::State& state) {
    CorrectFrame<sorvain::reference::CorrectPixel>(state, 2, true);
}
void BM_PlainRowClassic(benchmark::State& state) {
    PlainRows<sorvain::reference::Classic>(state, 0, false);
}
void BM_PlainRowV2(benchmark::State& state) {
    PlainRows<sorvain::reference::V2>(state, 2, false);
}
void BM_PlainRowV2Int(benchmark::State& state) {
    PlainRows<sorvain::reference::V2Int>(state, 2, true);
}
void BM_CorrectRowClassic(benchmark::State& state) {
    CorrectRows(state, 0, false);
}
void BM_CorrectRowV2(benchmark::State& state) {
    CorrectRows(state, 2, false);
}
void BM_CorrectRowV2Int(benchmark::State& state) {
    CorrectRows(state, 2, true);
}

// Whole captures of four 24 x 24 chips through CorrectRow on a store that corrects for the first
// time: what a first capture costs (range 0 = 1) and what 1,000 do (1000), terms kept beside the
// trim included. Range 1 picks the form: 0 classic, 1 six doubles, 2 integer (EEPROM trim). Under
// callgrind (--toggle-collect='sorvain::CorrectRow*') the fixed-count runs give instructions per
// iteration: a fresh store and that many captures.
void BM_Captures(benchmark::State& state) {
    const auto captures = static_cast<int>(state.range(0));
    const int form = static_cast<int>(state.range(1));
    const sorvain::CTrimStore original = Store(form == 0 ? 0 : 2, form == 2);
    const auto replies = Replies();
    std::array<int32_t, kWidth> values{};
    std::array<int32_t, kWidth> codes{};
    for (auto _ : state) {
        state.PauseTiming();
        const sorvain::CTrimStore store = original;  // a copy keeps no terms
        state.ResumeTiming();
        int64_t sum = 0;
        for (int n = 0; n < captures; ++n) {
            for (int32_t chip = 1; chip <= 4; ++chip) {
                for (int row = 0; row < kWidth; ++row) {
                    sorvain::CorrectRow(store,
                                        std::span(replies).subspan(2 * kWidth * row, 2 * kWidth),
                                        kWidth, chip, 1, values, codes);
                    sum += values[row % kWidth] + codes[row % kWidth];
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_capture"] = benchmark::Counter(
        captures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CorrectClassic);
BENCHMARK(BM_CorrectV2);
BENCHMARK(BM_CorrectV2Int);
BENCHMARK(BM_CorrectRowClassic);
BENCHMARK(BM_CorrectRowV2);
BENCHMARK(BM_CorrectRowV2Int);
BENCHMARK(BM_ReferenceClassic);
BENCHMARK(BM_ReferenceV2);
BENCHMARK(BM_ReferenceV2Int);
BENCHMARK(BM_PlainRowClassic);
BENCHMARK(BM_PlainRowV2);
BENCHMARK(BM_PlainRowV2Int);
BENCHMARK(BM_PlainLoopClassic);
BENCHMARK(BM_CopyRow);
BENCHMARK(BM_Captures)->ArgsProduct({{1, 1000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Captures)->ArgsProduct({{1}, {0, 1, 2}})->Iterations(100);
BENCHMARK(BM_Captures)->ArgsProduct({{1000}, {0, 1, 2}})->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
