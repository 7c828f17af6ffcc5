#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace sorvain {

// Writes all of text to fd, going on after an interrupted or partial write; the error that
// stopped it otherwise.
std::error_code WriteWhole(int fd, std::string_view text);

// Replaces the file at path with text so that readers see either the old or the new content:
// a temporary file in the same folder is written, flushed to disk and renamed over the target.
// Returns the error of the step that failed; the temporary file is removed then. A symbolic link
// at path is followed; temporary files that an interrupted earlier save left are removed first.
// A target that exists and is not a regular file (a device, a FIFO) is written straight through.
std::error_code WriteFileAtomically(const std::filesystem::path& link, std::string_view text);

}  // namespace sorvain
