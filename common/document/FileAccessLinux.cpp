#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "FileAccess.h"

namespace vexo::files {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// The entry that path's chain of symbolic links ends in, read link by link
// (a link to a missing file ends in that file's name).
bool EndOfLinks(const std::string& path, std::string& end) {
    std::filesystem::path current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat status{};
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            end = current.string();
            return true;
        }
        char target[4096];
        const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0) return false;
        const std::filesystem::path next(std::string(target, static_cast<std::size_t>(length)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    errno = ELOOP;
    return false;
}

TargetKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return TargetKind::REGULAR;
    if (S_ISCHR(mode) || S_ISFIFO(mode)) return TargetKind::STREAM;
    if (S_ISDIR(mode)) return TargetKind::FOLDER;
    return TargetKind::OTHER;
}

}  // namespace

bool FindTarget(const std::string& path, Target& target) {
    struct stat status{};
    if (stat(path.c_str(), &status) == 0) {
        target.kind = KindOf(status.st_mode);
    } else if (errno == ENOENT) {
        target.kind = TargetKind::MISSING;
    } else {
        return false;
    }
    // A device is opened by its path as it is (/dev/stdout is a link that
    // only the kernel can follow).
    if (target.kind != TargetKind::REGULAR && target.kind != TargetKind::MISSING) {
        target.path = path;
        return true;
    }
    return EndOfLinks(path, target.path);
}

bool MayWrite(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

int OpenStream(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat status{};
    if (fd < 0 || (fstat(fd, &status) == 0 && KindOf(status.st_mode) == TargetKind::STREAM)) return fd;
    close(fd);
    errno = EINVAL;
    return -1;
}

bool IsStandardOutput(int fd) {
    struct stat file{};
    struct stat output{};
    return fstat(fd, &file) == 0 && fstat(STDOUT_FILENO, &output) == 0 && file.st_dev == output.st_dev &&
           file.st_ino == output.st_ino && file.st_rdev == output.st_rdev;
}

bool TakeOwnerAndMode(int fd, const std::string& path) {
    struct stat status{};
    // The owner first: a change of owner clears the set-user and set-group bits.
    return stat(path.c_str(), &status) == 0 && fchown(fd, status.st_uid, status.st_gid) == 0 &&
           fchmod(fd, status.st_mode & 07777) == 0;
}

int OpenToRead(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

bool IsRegularFile(int fd) {
    struct stat status{};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

int CreateNew(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

long ReadSome(int fd, char* buffer, std::size_t size) { return read(fd, buffer, size); }

long WriteSome(int fd, const char* data, std::size_t size) { return write(fd, data, size); }

bool FlushToDisk(int fd) { return fsync(fd) == 0; }

bool Replace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

}  // namespace vexo::files
