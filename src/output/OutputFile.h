#pragma once

#include <filesystem>
#include <string>

namespace sorvain {

// "Can't write to PATH: reason", from errno.
std::string WriteFailureText(const std::filesystem::path& path);

}  // namespace sorvain
