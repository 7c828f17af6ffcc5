#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sorvain {

// "Can't write to PATH: reason", from errno.
std::string WriteFailureText(const std::filesystem::path& path);

// lines as a data file's '#' lines, each "# LINE\n".
std::string CommentLines(const std::vector<std::string>& lines);

}  // namespace sorvain
