#include "StateFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

namespace vexosim {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<StateFile>> files;
};

// Never destroyed: handles may still be closed from other libraries' exit
// handlers after this library's static destructors ran.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

[[noreturn]] void Fail(const std::string& path, const std::string& what, int error) {
    throw std::runtime_error("device state file " + path + ": " + what + ": " + std::strerror(error));
}

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
    throw std::runtime_error("device state file " + path + ": " + what);
}

bool HeaderValid(const StateHeader& header) {
    return std::memcmp(header.magic, kStateMagic, sizeof header.magic) == 0 && header.format == kStateFormat &&
           header.size == sizeof(StateImage);
}

// Closes the descriptor unless ownership was handed on.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

}  // namespace

StateFile::StateFile(std::string path, int fd_, StateImage* image_, std::uint64_t device_, std::uint64_t inode_)
    : filePath(std::move(path)), fd(fd_), image(image_), device(device_), inode(inode_) {}

StateFile::~StateFile() {
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.files.find({device, inode});
        // A racing Open may already have mapped the file afresh.
        if (it != registry.files.end() && it->second.expired()) registry.files.erase(it);
    }
    ::munmap(image, sizeof(StateImage));
    ::close(fd);
}

std::shared_ptr<StateFile> StateFile::Open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) Fail(path, "cannot open", errno);
    return Map(path, fd, false);
}

std::unique_ptr<StateImage> StateFile::ReadCopy(const std::string& path) {
    FdGuard fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.fd < 0) Fail(path, "cannot open", errno);
    auto image = std::make_unique<StateImage>();
    if (::flock(fd.fd, LOCK_SH) != 0) Fail(path, "cannot lock", errno);
    const ssize_t read = ::pread(fd.fd, image.get(), sizeof(StateImage), 0);
    const int error = errno;
    ::flock(fd.fd, LOCK_UN);
    if (read < 0) Fail(path, "cannot read", error);
    if (static_cast<std::size_t>(read) != sizeof(StateImage) || !HeaderValid(image->header))
        Fail(path, "not a device state file of this simulator");
    return image;
}

std::shared_ptr<StateFile> StateFile::Create(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail(path, "cannot create", errno);
    std::shared_ptr<StateFile> file = Map(path, fd, true);
    Lock lock(*file);
    StateImage& image = lock.image();
    const std::uint32_t generation = HeaderValid(image.header) ? image.bus.generation : 0;
    std::memset(&image, 0, sizeof image);
    std::memcpy(image.header.magic, kStateMagic, sizeof image.header.magic);
    image.header.format = kStateFormat;
    image.header.size = sizeof(StateImage);
    image.bus.generation = generation + 1;
    return file;
}

std::shared_ptr<StateFile> StateFile::Map(const std::string& path, int rawFd, bool create) {
    FdGuard fd{rawFd};
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) Fail(path, "cannot stat", errno);
    const std::pair<std::uint64_t, std::uint64_t> key{st.st_dev, st.st_ino};

    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> registryLock(registry.mutex);
    auto it = registry.files.find(key);
    if (it != registry.files.end()) {
        if (std::shared_ptr<StateFile> existing = it->second.lock()) return existing;
    }

    if (static_cast<std::uint64_t>(st.st_size) != sizeof(StateImage)) {
        if (!create) Fail(path, "not a device state file of this simulator (wrong size)");
        if (::flock(fd.fd, LOCK_EX) != 0) Fail(path, "cannot lock", errno);
        const int rc = ::ftruncate(fd.fd, static_cast<off_t>(sizeof(StateImage)));
        const int error = errno;
        ::flock(fd.fd, LOCK_UN);
        if (rc != 0) Fail(path, "cannot resize", error);
    }
    void* mapping = ::mmap(nullptr, sizeof(StateImage), PROT_READ | PROT_WRITE, MAP_SHARED, fd.fd, 0);
    if (mapping == MAP_FAILED) Fail(path, "cannot map", errno);
    auto* image = static_cast<StateImage*>(mapping);

    if (!create) {
        if (::flock(fd.fd, LOCK_EX) != 0) {
            const int error = errno;
            ::munmap(mapping, sizeof(StateImage));
            Fail(path, "cannot lock", error);
        }
        const bool valid = HeaderValid(image->header);
        ::flock(fd.fd, LOCK_UN);
        if (!valid) {
            ::munmap(mapping, sizeof(StateImage));
            Fail(path, "not a device state file of this simulator (bad header)");
        }
    }

    std::shared_ptr<StateFile> file(new StateFile(path, fd.fd, image, key.first, key.second));
    fd.release();
    registry.files[key] = file;
    return file;
}

void StateFile::LockFile() {
    // Only EINTR can interrupt an flock on a valid descriptor.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void StateFile::UnlockFile() { ::flock(fd, LOCK_UN); }

StateFile::Lock::Lock(StateFile& file_) : file(file_), guard(file_.mutex) { file.LockFile(); }

StateFile::Lock::~Lock() {
    file.UnlockFile();
    guard.unlock();
    file.wakeup.notify_all();
}

void StateFile::Lock::WaitUntil(std::int64_t deadlineNs) {
    file.UnlockFile();
    file.wakeup.wait_until(guard, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
    file.LockFile();
}

}  // namespace vexosim
