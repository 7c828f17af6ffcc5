#pragma once

#include <filesystem>
#include <string>

namespace sorvain {

// Opens path for reading and writing as the file of a new run: replaced when replace is set,
// otherwise only created when no such file exists. Returns the descriptor, or -1 with error set
// to "Can't create PATH: reason".
int CreateOutputFile(const std::filesystem::path& path, bool replace, std::string& error);

// "Can't write to PATH: reason", from errno.
std::string WriteFailureText(const std::filesystem::path& path);

}  // namespace sorvain
