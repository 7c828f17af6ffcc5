/*
 * Reads files whole or line by line under a size cap, on top of one descriptor owner that accepts
 * regular files only. A failure at any stage leaves the descriptor closed with a status and an
 * error sentence recorded, so both readers take an open descriptor as the sign to go on and pick
 * up the error afterwards. The whole-file reader drops partial text on failure. The line reader
 * hands out views into its chunk or its line buffer, both of which the next call may overwrite.
 */
#include "protocol/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sorvain {
namespace {

std::string CantRead(const std::filesystem::path& path, const std::string& why) {
    return "Can't read \"" + path.string() + "\": " + why + ".";
}

// Whole multiples of 1 MiB are shown in MiB, the rest in bytes: 1048576 reads "1 MiB", 4096 reads
// "4096 bytes".
std::string SizeText(size_t bytes) {
    constexpr size_t kMiB = 1024 * 1024;
    if (bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Owns the descriptor of a file opened for reading only after it proved to be a regular file.
class RegularFile {
  public:
    explicit RegularFile(const std::filesystem::path& path) : m_path(path) {
        // Non-blocking, so that opening a FIFO with no writer returns at once.
        m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) {
            // ENOTDIR means that a parent in the path is not a folder, so nothing can be at the
            // path and it counts as missing too.
            m_status = errno == ENOENT || errno == ENOTDIR ? InputFileStatus::Missing
                                                           : InputFileStatus::Unreadable;
            m_error = CantRead(path, std::strerror(errno));
            return;
        }
        struct stat info {};
        // Asks the open descriptor, not the path, so the file checked is the very one that is read
        // even if the path is replaced meanwhile.
        if (::fstat(m_fd, &info) != 0) {
            Fail(InputFileStatus::Unreadable, std::strerror(errno));
        } else if (!S_ISREG(info.st_mode)) {
            Fail(InputFileStatus::Refused, "it is not a regular file");
        } else {
            m_size = static_cast<size_t>(info.st_size);
        }
    }
    ~RegularFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    size_t Size() const { return m_size; }
    InputFileStatus Status() const { return m_status; }
    const std::string& Error() const { return m_error; }

    // Bytes read into buffer, 0 at the end; on an error the file is closed and Error() tells.
    size_t Read(char* buffer, size_t size) {
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, size);
            if (got >= 0)
                return static_cast<size_t>(got);
            // A read that a signal interrupted before any data came is simply tried again.
            if (errno != EINTR) {
                Fail(InputFileStatus::Unreadable, std::strerror(errno));
                return 0;
            }
        }
    }

    void Fail(InputFileStatus status, const std::string& why) {
        m_status = status;
        m_error = CantRead(m_path, why);
        if (m_fd >= 0)
            ::close(m_fd);
        // Marks the file as failed for the read loops and keeps the destructor from closing the
        // descriptor a second time.
        m_fd = -1;
    }

  private:
    std::filesystem::path m_path;
    int m_fd = -1;
    size_t m_size = 0;
    InputFileStatus m_status = InputFileStatus::Read;
    std::string m_error;
};

}  // namespace

InputFileText ReadInputFile(const std::filesystem::path& path, size_t limit) {
    RegularFile file(path);
    const std::string tooLarge = "it is larger than " + SizeText(limit);
    if (file.IsOpen() && file.Size() > limit)
        file.Fail(InputFileStatus::Refused, tooLarge);
    InputFileText result;
    if (file.IsOpen()) {
        // Room for one byte more than the file held, to tell a file that grew since; the
        // buffer grows with it up to one byte beyond the limit.
        result.text.resize(file.Size() + 1);
        size_t filled = 0;
        while (file.IsOpen()) {
            if (filled == result.text.size()) {
                if (filled > limit)
                    break;
                // With a limit of 100 and a file that held 10 bytes when opened, the buffer goes
                // 11, 22, 44, 88, 101; filling all 101 proves the file too large.
                result.text.resize(std::min(2 * filled, limit + 1));
            }
            const size_t got = file.Read(result.text.data() + filled, result.text.size() - filled);
            if (got == 0)
                break;
            filled += got;
        }
        result.text.resize(filled);
        if (file.IsOpen() && filled > limit)
            file.Fail(InputFileStatus::Refused, tooLarge);
    }
    result.status = file.Status();
    result.error = file.Error();
    if (result.status != InputFileStatus::Read)
        result.text.clear();
    return result;
}

class InputLines::File : public RegularFile {
  public:
    using RegularFile::RegularFile;
};

InputLines::InputLines(const std::filesystem::path& path, size_t lineLimit)
    : m_file(std::make_unique<File>(path)), m_lineLimit(lineLimit), m_chunk(64 * 1024, '\0') {}

// Defined here because unique_ptr can only delete File where its definition is known.
InputLines::~InputLines() = default;

const std::string& InputLines::Error() const {
    return m_file->Error();
}

std::optional<std::string_view> InputLines::Next() {
    m_line.clear();
    while (m_file->IsOpen() && !m_atEnd) {
        if (m_rest.empty()) {
            const size_t got = m_file->Read(m_chunk.data(), m_chunk.size());
            if (!m_file->IsOpen())
                break;
            if (got == 0) {
                m_atEnd = true;
                // A last line without its line end still counts.
                if (m_line.empty())
                    break;
                ++m_lineNumber;
                return std::string_view(m_line);
            }
            m_rest = std::string_view(m_chunk.data(), got);
        }
        const size_t end = m_rest.find('\n');
        const std::string_view piece = m_rest.substr(0, end);
        // Checked before appending, so m_line never outgrows the limit; a line of exactly
        // m_lineLimit bytes passes. The number is one ahead because this line has not been counted
        // yet.
        if (m_line.size() + piece.size() > m_lineLimit) {
            m_file->Fail(InputFileStatus::Refused, "line " + std::to_string(m_lineNumber + 1) +
                                                       " is longer than " + SizeText(m_lineLimit));
            break;
        }
        // The line runs on past this chunk: its start is saved in m_line, since the next read
        // overwrites the chunk.
        if (end == std::string_view::npos) {
            m_line.append(piece);
            m_rest = {};
            continue;
        }
        // Steps over the line feed as well. A carriage return before it stays part of the line.
        m_rest.remove_prefix(end + 1);
        ++m_lineNumber;
        // Most lines lie whole in the chunk: handed on where they are, without a copy.
        if (m_line.empty())
            return piece;
        m_line.append(piece);
        return std::string_view(m_line);
    }
    return std::nullopt;
}

// Stopping early also returns an empty string, so a handler that stops because of an error has to
// keep its own record of it.
std::string ReadInputLines(const std::filesystem::path& path, size_t lineLimit,
                           const std::function<bool(std::string_view line)>& onLine) {
    InputLines lines(path, lineLimit);
    while (const auto line = lines.Next())
        if (!onLine(*line))
            return {};
    return lines.Error();
}

}  // namespace sorvain
