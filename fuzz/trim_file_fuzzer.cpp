// Feeds arbitrary bytes to the trim.dat tokenizer and parser (the file's whole content is what
// ReadTrimFile hands to the tokenizer; going through a file would cost the fuzzer most of its
// speed), then corrects pixels with whatever trim came out. Traps when the store breaks its
// own limits.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "calibration/PixelCorrection.h"
#include "calibration/TrimStatus.h"
#include "calibration/TrimStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sorvain::CTrimStore store;
    store.m_bFileOpen = 1;
    store.TokenizeTrimText(std::string_view(reinterpret_cast<const char*>(data), size));
    Check(store.m_tokenCount >= 0 && store.m_tokenCount <= sorvain::kMaxTrimTokens);
    for (int i = 0; i < store.m_tokenCount; ++i) {
        const std::string& token = store.m_tokens[i];
        Check(!token.empty() &&
              token.find_first_of(std::string(", \t\r\n\0", 6)) == std::string::npos);
    }
    store.ParseTrimFile();
    Check(store.m_nChipsParsed >= 0 && store.m_nChipsParsed <= sorvain::kTrimChips);
    Check(sorvain::TrimFileStatusText(store).rfind("Device Trim Loaded: ", 0) == 0);

    // Columns at both ends of both frame sizes, hb across every branch of the correction.
    constexpr struct { int32_t col, width; } kColumns[] = {{0, 12}, {11, 12}, {23, 24}};
    constexpr int kHb[] = {0, 15, 16, 100, 127, 128, 129, 200, 255};
    constexpr int kLb[] = {0, 128, 255};
    for (int32_t chip = 1; chip <= sorvain::kTrimChips; ++chip) {
        for (const auto& [col, width] : kColumns) {
            for (int hb : kHb) {
                for (int lb : kLb) {
                    int32_t code = -1;
                    const int32_t value =
                        sorvain::CorrectPixel(store, col, static_cast<uint8_t>(hb),
                                              static_cast<uint8_t>(lb), width, chip, hb & 1, code);
                    Check(code >= 0 && code <= 8);
                    Check(value >= 0);
                }
            }
        }
    }
    return 0;
}
