#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sorvain {

// A data file written under a temporary name beside its own, FILE.partial, and put in place
// only when its run ends, so that an earlier FILE is never destroyed by a run that fails or is
// killed: a killed run leaves its frames under the name that says they are partial.
class PendingFile {
  public:
    PendingFile() = default;
    ~PendingFile() { Discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // replace: the finished file may take the place of an earlier one of its name; otherwise
    // putting it in place fails when that name exists. False with error set.
    bool Open(const std::filesystem::path& path, bool replace, std::string& error,
              const char* suffix = ".partial");
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    const std::filesystem::path& Path() const { return m_path; }
    const std::filesystem::path& PartialPath() const { return m_partial; }

    // Appends all of text; false with error set ("Can't write to FILE: reason").
    bool Write(std::string_view text, std::string& error);
    // Writes text at offset, for a file laid out by its writer; false with error set.
    bool WriteAt(uint64_t offset, std::string_view text, std::string& error);
    // Flushes the file to the disk and renames it into place; false with error set.
    bool Commit(std::string& error);
    // Removes the partial file.
    void Discard();

  private:
    int m_fd = -1;
    bool m_replace = false;
    std::filesystem::path m_path;
    std::filesystem::path m_partial;
};

}  // namespace sorvain
