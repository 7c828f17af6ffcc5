// Loads arbitrary bytes as Config.json through the file, as start-up does, and checks that what
// loaded is within the ranges the program relies on and saves to a text that loads back the same.
#include <cstdint>
#include <fstream>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "sensor/ConfigFile.h"
#include "sensor/ConfigJson.h"

// Each run frees every byte it took, yet a ten-minute run met the fuzzer's 2 GB limit: the
// sanitizer's fast unwinder, walking frame pointers through the JSON library (built without
// them), records a new allocation stack for nearly every allocation, and it keeps them all.
// The exact unwinder records each stack once.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvain;
    const std::filesystem::path path = FuzzFolder() / "Config.json";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const Settings current;
    const ConfigLoadOutcome loaded = LoadConfigFile(path, current);
    Check(loaded.status == ConfigLoadStatus::Loaded || loaded.status == ConfigLoadStatus::Invalid);
    if (loaded.status != ConfigLoadStatus::Loaded) {
        Check(loaded.values == current);
        return 0;
    }
    const Settings& v = loaded.values;
    Check(v.g_nChipsInstalled >= 1 && v.g_nChipsInstalled <= 4);
    Check(v.m_nContrastPos >= 0 && v.m_nContrastPos <= 100);
    Check(v.g_nFrameSize == 0 || v.g_nFrameSize == 1);
    for (int32_t bin : v.g_nTxBin)
        Check(bin >= 0 && bin <= 15);

    const std::string saved = ConfigToJsonText(v);
    const auto reloaded = MergeConfigJsonText(saved, current);
    Check(reloaded.has_value() && ConfigToJsonText(*reloaded) == saved);
    return 0;
}
