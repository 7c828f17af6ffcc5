/*
 * Finds out whether the files an output request would produce can be written, and whether two of
 * them would be the same file. An empty string means no problem; otherwise the first problem found
 * is returned as a message. The answer describes the moment of the call only, so a later open can
 * still fail.
 */
#include "output/OutputDestinations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <optional>

#include "output/OutputModule.h"

namespace sorvain {
namespace {

// The error is passed as a value because building the message may itself change errno.
std::string Refusal(const std::filesystem::path& path, int error) {
    return "Can't write to " + path.string() + ": " + std::strerror(error);
}

bool CanSeek(const std::filesystem::path& path, const struct stat& st) {
    if (!S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode))
        return false;  // a FIFO or a socket
    // Opens without creating or truncating. O_NONBLOCK keeps a device from holding up the check,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool seeks = ::lseek(fd, 0, SEEK_CUR) >= 0;
    ::close(fd);
    return seeks;
}

// Two names of one file: the same regular file (a hard link included), or the same place.
struct FileKey {
    std::optional<std::pair<dev_t, ino_t>> inode;
    std::filesystem::path place;
    bool Same(const FileKey& other) const {
        // Two empty inodes compare equal, so without the first test any two files that do not
        // exist yet would count as one.
        return (inode && inode == other.inode) || place == other.place;
    }
};

// Anything that exists but is not a regular file has no key, so two outputs may both go to a
// device such as /dev/null.
std::optional<FileKey> KeyOf(const std::filesystem::path& path) {
    FileKey key;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return std::nullopt;
        key.inode = std::make_pair(st.st_dev, st.st_ino);
    }
    std::error_code ignored;
    // Made absolute first, so that "a.csv", "./a.csv" and the full path give one place even before
    // the file exists.
    key.place =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
    return key;
}

}  // namespace

std::string DestinationProblem(const std::filesystem::path& path, bool seeks) {
    if (path.empty())
        return "no file name given";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Refusal(path, EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // An existing device or pipe is written directly, so its own permission counts. For a
            // regular file only the folder's does, as a rename replaces it.
            if (::access(path.c_str(), W_OK) != 0)
                return Refusal(path, errno);
            if (seeks && !CanSeek(path, st))
                return "Can't write to " + path.string() +
                       ": this format is laid out by seeking, which it cannot do";
            return {};
        }
    } else if (errno != ENOENT) {
        return Refusal(path, errno);
    }
    // The file is made new in its folder and renamed into place there.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0)
        return Refusal(path, errno);
    if (!S_ISDIR(folderStat.st_mode))
        return Refusal(path, ENOTDIR);
    // Creating and renaming an entry needs both write and search permission on the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return Refusal(path, errno);
    return {};
}

std::string CheckDestinations(const std::vector<OutputRequest>& requests, bool series,
                              const std::vector<OtherDestination>& others) {
    struct Named {
        std::string what;
        FileKey key;
    };
    std::vector<Named> named;
    auto add = [&](const std::string& what, const std::filesystem::path& path,
                   std::optional<bool> seeks) -> std::string {
        // Without a value for seeks the path is only compared with the others, not tested for
        // writing.
        if (seeks)
            if (std::string problem = DestinationProblem(path, *seeks); !problem.empty())
                return problem;
        const std::optional<FileKey> key = KeyOf(path);
        if (!key)
            return {};
        for (const Named& earlier : named)
            if (earlier.key.Same(*key))
                return path.string() + " is written by two outputs: " + earlier.what + " and " +
                       what;
        named.push_back({what, *key});
        return {};
    };
    for (const OutputRequest& request : requests) {
        const OutputKind* kind = FindOutputKind(request.id);
        if (kind == nullptr)
            return "no output is called " + request.id;
        // One request can stand for several files, such as a series and its summary, and each is
        // checked.
        for (const std::filesystem::path& file : kind->files(request.path, series))
            if (std::string problem = add(request.id, file, kind->seeks); !problem.empty())
                return problem;
    }
    for (const OtherDestination& other : others)
        if (std::string problem = add(other.what, other.path, std::nullopt); !problem.empty())
            return problem;
    return {};
}

}  // namespace sorvain
