#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sorvain {

// The SHA-256 of bytes as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// The SHA-256 of a file's content; empty when it cannot be read.
std::string Sha256OfFile(const std::filesystem::path& path);

}  // namespace sorvain
