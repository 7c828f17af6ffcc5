#include "acquisition/DataFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace sorvain {

bool MakeFolder(const std::filesystem::path& folder, std::string& error) {
    std::error_code made;
    std::error_code probe;
    std::filesystem::create_directories(folder, made);
    if (made && !std::filesystem::is_directory(folder, probe)) {
        error = "Can't create folder " + folder.string() + ": " + made.message();
        return false;
    }
    return true;
}

std::string TakeNumberedName(const std::string& stem,
                             const std::function<bool(const std::string&)>& take) {
    std::string name = stem;
    for (int n = 2; !take(name) && n < 1000; ++n)
        name = stem + "_" + std::to_string(n);
    return name;
}

bool DataFile::CreateNew(const std::filesystem::path& folder, const std::string& stem,
                         const std::string& ext) {
    Close();
    m_error.clear();
    m_written = 0;
    // A folder that could not be made is the real reason the file can't be.
    if (!MakeFolder(folder, m_error)) {
        m_path = folder / (stem + ext);
        return false;
    }
    int error = 0;
    TakeNumberedName(stem, [&](const std::string& name) {
        m_path = folder / (name + ext);
        // "x": fail instead of replacing a file that already exists.
        m_file = std::fopen(m_path.c_str(), "wbx");
        error = errno;
        // Any other failure would meet every name alike.
        return m_file != nullptr || error != EEXIST;
    });
    if (m_file != nullptr)
        return true;
    m_error = "Can't create " + m_path.string() + ": " + std::strerror(error);
    return false;
}

bool DataFile::Replace(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    Close();
    m_error.clear();
    m_written = 0;
    m_path = path;
    std::error_code ignored;
    const fs::file_status status = fs::symlink_status(path, ignored);
    if (fs::is_regular_file(status) || fs::is_symlink(status))
        fs::remove(path, ignored);
    // A device or a FIFO is written through, never replaced.
    const bool through = fs::exists(status) && !fs::is_regular_file(status) &&
                         !fs::is_symlink(status) && !fs::is_directory(status);
    m_file = std::fopen(path.c_str(), through ? "wb" : "wbx");
    if (m_file != nullptr)
        return true;
    m_error = "Can't create " + path.string() + ": " + std::strerror(errno);
    return false;
}

bool DataFile::Write(std::string_view text) {
    if (m_file == nullptr)
        return false;
    errno = 0;
    m_written += text.size();
    return Kept(std::fwrite(text.data(), 1, text.size(), m_file) == text.size());
}

bool DataFile::Flush() {
    errno = 0;
    return m_file != nullptr && Kept(std::fflush(m_file) == 0);
}

bool DataFile::Close() {
    errno = 0;
    const bool closed = m_file == nullptr || Kept(std::fclose(m_file) == 0);
    m_file = nullptr;
    return closed;
}

bool DataFile::Kept(bool done) {
    // A short write without an errno is a full disk as far as the caller can tell.
    if (!done)
        m_writeError = errno != 0 ? errno : ENOSPC;
    return done;
}

std::string DataFile::WriteFailureText() const {
    return "Can't write to " + m_path.string() + ": " + std::strerror(m_writeError);
}

}  // namespace sorvain
