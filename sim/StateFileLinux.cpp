// Linux: the state file opened with open, mapped with mmap, locked with an
// open file description lock (fcntl). Not with flock: the state file is the
// virtual keypad's device node, and as on a hidraw node, flock on it is left
// to the programs that open it (the library's connections take turns so).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "StateFileSystem.h"

namespace vexosim::system {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what, int error) {
    throw std::runtime_error("device state file " + path + ": " + what + ": " + std::strerror(error));
}

struct stat Status(FileNumber file, const std::string& path) {
    struct stat st{};
    if (::fstat(file, &st) != 0) Fail(path, "cannot stat", errno);
    return st;
}

}  // namespace

const char kPathListSeparator = ':';

// O_CLOEXEC keeps the descriptor out of programs started by exec, where an inherited copy would
// share the flock and could keep it held.
FileNumber OpenFile(const std::string& path, Access access) {
    switch (access) {
    case Access::READ: {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Fail(path, "cannot open", errno);
        return fd;
    }
    case Access::READ_WRITE: {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) Fail(path, "cannot open", errno);
        return fd;
    }
    case Access::CREATE: {
        // Without O_TRUNC an existing file keeps its contents, from which StateFile::Create takes
        // the old generation.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) Fail(path, "cannot create", errno);
        return fd;
    }
    }
    Fail(path, "cannot open", EINVAL);
}

void CloseFile(FileNumber file) { ::close(file); }

// Hard links and symbolic links to one file give the same pair, whatever path was opened.
FileIdentity Identify(FileNumber file, const std::string& path) {
    const struct stat st = Status(file, path);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::uint64_t FileSize(FileNumber file, const std::string& path) {
    return static_cast<std::uint64_t>(Status(file, path).st_size);
}

void Resize(FileNumber file, const std::string& path, std::uint64_t size) {
    // Bytes added by growing the file read as zero.
    if (::ftruncate(file, static_cast<off_t>(size)) != 0) Fail(path, "cannot resize", errno);
}

// A file shorter than the image is no error here but gives a smaller count, so the caller must
// compare it with the image size.
std::size_t ReadImage(FileNumber file, const std::string& path, StateImage& image) {
    const ssize_t read = ::pread(file, &image, sizeof image, 0);
    if (read < 0) Fail(path, "cannot read", errno);
    return static_cast<std::size_t>(read);
}

StateImage* MapImage(FileNumber file, const std::string& path) {
    // MAP_SHARED makes writes visible to the other processes that map the file. The file must
    // already be a full image long, as touching pages past its end raises SIGBUS.
    void* mapping = ::mmap(nullptr, sizeof(StateImage), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (mapping == MAP_FAILED) Fail(path, "cannot map", errno);
    return static_cast<StateImage*>(mapping);
}

void UnmapImage(StateImage* image) { ::munmap(image, sizeof(StateImage)); }

namespace {

// Waits for the lock of the whole file: shared, exclusive or none.
int LockWhole(FileNumber file, short type) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result = 0;
    while ((result = ::fcntl(file, F_OFD_SETLKW, &lock)) != 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace

void LockFile(FileNumber file, const std::string& path, bool shared) {
    if (LockWhole(file, shared ? F_RDLCK : F_WRLCK) != 0) Fail(path, "cannot lock", errno);
}

void LockFileWaiting(FileNumber file) { LockWhole(file, F_WRLCK); }

void UnlockFile(FileNumber file) { LockWhole(file, F_UNLCK); }

// AT_EACCESS checks with the effective user and group, as open does; plain access would use the
// real ones.
bool MayOpen(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0; }

}  // namespace vexosim::system
