#include "acquisition/DataFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace sorvain {

bool DataFile::CreateNew(const std::filesystem::path& folder, const std::string& stem,
                         const std::string& ext) {
    Close();
    m_error.clear();
    std::error_code made;
    std::error_code probe;
    std::filesystem::create_directories(folder, made);
    // A folder that could not be made is the real reason the file can't be.
    if (made && !std::filesystem::is_directory(folder, probe)) {
        m_path = folder / (stem + ext);
        m_error = "Can't create folder " + folder.string() + ": " + made.message();
        return false;
    }
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? stem + ext : stem + "_" + std::to_string(n) + ext;
        m_path = folder / name;
        // "x": fail instead of replacing a file that already exists.
        m_file = std::fopen(m_path.c_str(), "wbx");
        if (m_file != nullptr)
            return true;
        if (errno != EEXIST)
            break;
    }
    m_error = "Can't create " + m_path.string() + ": " + std::strerror(errno);
    return false;
}

bool DataFile::Write(std::string_view text) {
    if (m_file == nullptr)
        return false;
    return std::fwrite(text.data(), 1, text.size(), m_file) == text.size();
}

bool DataFile::Flush() {
    return m_file != nullptr && std::fflush(m_file) == 0;
}

bool DataFile::Close() {
    const bool closed = m_file == nullptr || std::fclose(m_file) == 0;
    m_file = nullptr;
    return closed;
}

}  // namespace sorvain
