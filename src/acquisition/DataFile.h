#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace sorvain {

// Makes folder and its parents. False, with error "Can't create folder F: reason", when it is not
// there afterwards.
bool MakeFolder(const std::filesystem::path& folder, std::string& error);

// Offers stem, then stem_2, stem_3, ... up to stem_999 to take until it takes one: that name, or
// the last offered when it took none. Two runs within a second get names of their own this way.
std::string TakeNumberedName(const std::string& stem,
                             const std::function<bool(const std::string&)>& take);

// A text file written as raw bytes: the kinetic series file and the frame log.
class DataFile {
  public:
    DataFile() = default;
    ~DataFile() { Close(); }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Creates folder/stem + ext as a new file. An existing file is never replaced: the name then
    // gets "_2", "_3", ... before the extension. On failure returns false and sets Error().
    bool CreateNew(const std::filesystem::path& folder, const std::string& stem,
                   const std::string& ext);
    // Creates path as a new file in place of any file of that name; a link of that name is
    // replaced, never followed, and a device or FIFO written through. On failure returns false
    // and sets Error().
    bool Replace(const std::filesystem::path& path);
    // False once any write has failed; the caller reports it.
    bool Write(std::string_view text);
    bool Flush();
    // False when the bytes still buffered could not be written.
    bool Close();

    bool IsOpen() const { return m_file != nullptr; }
    // Nothing was written since it was created.
    bool Untouched() const { return m_written == 0; }
    const std::filesystem::path& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }
    // "Can't write to PATH: reason" for the write, flush or close that failed last.
    std::string WriteFailureText() const;

  private:
    // done, keeping the reason when it is false.
    bool Kept(bool done);

    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    std::string m_error;
    int m_writeError = 0;
    size_t m_written = 0;
};

}  // namespace sorvain
