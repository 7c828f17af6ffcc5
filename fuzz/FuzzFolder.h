#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// A private folder for the files a fuzzer has to go through, made once per process.
inline const std::filesystem::path& FuzzFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvain-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            __builtin_trap();
        return std::filesystem::path(pattern);
    }();
    return folder;
}
