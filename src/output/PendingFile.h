#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sorvain {

// A data file written under a partial name of its run's own beside its destination,
// .NAME.<random>.partial, and put in place only when the run ends. The partial file is created
// new and never through a link, so neither an earlier run's frames nor a file a link points to
// is ever touched; only the PendingFile that made it writes, renames or removes it. A
// destination that exists and is not a regular file (a device, a FIFO, a terminal) is written
// directly and never renamed over.
class PendingFile {
  public:
    PendingFile() = default;
    ~PendingFile() { Discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // replace: the finished file may take the place of an earlier one of its name; otherwise
    // putting it in place fails when that name exists. False with error set.
    bool Open(const std::filesystem::path& path, bool replace, std::string& error);
    bool IsOpen() const { return m_fd >= 0; }
    // Written straight to a device or FIFO: nothing to put in place, and perhaps no seeking.
    bool Direct() const { return m_direct; }
    int Fd() const { return m_fd; }
    const std::filesystem::path& Path() const { return m_path; }
    // Empty when written directly.
    const std::filesystem::path& PartialPath() const { return m_partial; }

    // Appends all of text; false with error set ("Can't write to FILE: reason").
    bool Write(std::string_view text, std::string& error);
    // Writes text at offset, for a file laid out by its writer; false with error set.
    bool WriteAt(uint64_t offset, std::string_view text, std::string& error);
    // Flushes the file to the disk and renames it into place; false with error set. A file that
    // cannot be put in place keeps its partial file, which error names: its frames stay safe.
    bool Commit(std::string& error);
    // Removes the partial file (a direct file is only closed).
    void Discard();

  private:
    int m_fd = -1;
    bool m_replace = false;
    bool m_direct = false;
    std::filesystem::path m_path;
    std::filesystem::path m_partial;
};

// Partial files that other runs left beside path (their own or an older FILE.partial): a killed
// run's frames, which a new run names and leaves alone.
std::vector<std::filesystem::path> PartialFilesBeside(const std::filesystem::path& path);

}  // namespace sorvain
