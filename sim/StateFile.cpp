/*
 * Keeps one shared mapping per process for each device state file and serialises the work on it.
 * Open and Create both go through Map, which looks files up by device and inode, so two paths to
 * the same file yield the same StateFile. The image is then used under a Lock, which takes the
 * process mutex first and the file lock second. ReadCopy stays outside the registry and needs only
 * read access.
 */
#include "StateFile.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "StateFileSystem.h"

namespace vexosim {
namespace {

// Entries are weak, so the registry never keeps a file mapped; that is up to the callers' shared
// pointers.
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

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
    throw std::runtime_error("device state file " + path + ": " + what);
}

// A freshly created file holds zeros and fails at the magic, which Create relies on to recognise
// that there is no earlier generation.
bool HeaderValid(const StateHeader& header) {
    return std::memcmp(header.magic, kStateMagic, sizeof header.magic) == 0 && header.format == kStateFormat &&
           header.size == sizeof(StateImage);
}

// Closes the file unless ownership was handed on.
struct FileGuard {
    int fd;
    ~FileGuard() {
        if (fd >= 0) system::CloseFile(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Holds the lock between processes for one step.
struct FileLockGuard {
    FileLockGuard(int fd_, const std::string& path, bool shared) : fd(fd_) { system::LockFile(fd, path, shared); }
    ~FileLockGuard() { system::UnlockFile(fd); }
    FileLockGuard(const FileLockGuard&) = delete;
    FileLockGuard& operator=(const FileLockGuard&) = delete;
    int fd;
};

// Unmaps the image unless ownership was handed on.
struct MappingGuard {
    StateImage* image;
    ~MappingGuard() {
        if (image != nullptr) system::UnmapImage(image);
    }
    StateImage* release() { return std::exchange(image, nullptr); }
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
    system::UnmapImage(image);
    system::CloseFile(fd);
}

std::shared_ptr<StateFile> StateFile::Open(const std::string& path) {
    return Map(path, system::OpenFile(path, system::Access::READ_WRITE), false);
}

std::unique_ptr<StateImage> StateFile::ReadCopy(const std::string& path) {
    FileGuard fd{system::OpenFile(path, system::Access::READ)};
    auto image = std::make_unique<StateImage>();
    std::size_t read = 0;
    {
        // A shared lock lets several readers copy at once, yet keeps out a writer holding the
        // exclusive lock, so the copy is not half updated.
        FileLockGuard lock(fd.fd, path, true);
        read = system::ReadImage(fd.fd, path, *image);
    }
    if (read != sizeof(StateImage) || !HeaderValid(image->header))
        Fail(path, "not a device state file of this simulator");
    return image;
}

std::shared_ptr<StateFile> StateFile::Create(const std::string& path) {
    std::shared_ptr<StateFile> file = Map(path, system::OpenFile(path, system::Access::CREATE), true);
    Lock lock(*file);
    StateImage& image = lock.image();
    // Must be read before the memset wipes it: a valid file at generation 7 comes out at 8, a new
    // or foreign one at 1.
    const std::uint32_t generation = HeaderValid(image.header) ? image.bus.generation : 0;
    std::memset(&image, 0, sizeof image);
    std::memcpy(image.header.magic, kStateMagic, sizeof image.header.magic);
    image.header.format = kStateFormat;
    image.header.size = sizeof(StateImage);
    image.bus.generation = generation + 1;
    return file;
}

std::shared_ptr<StateFile> StateFile::Map(const std::string& path, int rawFd, bool create) {
    FileGuard fd{rawFd};
    const system::FileIdentity identity = system::Identify(fd.fd, path);
    const std::pair<std::uint64_t, std::uint64_t> key{identity.device, identity.inode};

    Registry& registry = TheRegistry();
    // Held until Map returns, so two threads opening the same file cannot both miss the entry and
    // map it twice.
    std::lock_guard<std::mutex> registryLock(registry.mutex);
    auto it = registry.files.find(key);
    if (it != registry.files.end()) {
        // The descriptor just opened is then surplus, and its guard closes it.
        if (std::shared_ptr<StateFile> existing = it->second.lock()) return existing;
    }

    // The size has to be right before mapping, since the mapping always spans a whole StateImage.
    // Only Create may change it.
    if (system::FileSize(fd.fd, path) != sizeof(StateImage)) {
        if (!create) Fail(path, "not a device state file of this simulator (wrong size)");
        FileLockGuard lock(fd.fd, path, false);
        system::Resize(fd.fd, path, sizeof(StateImage));
    }
    MappingGuard mapping{system::MapImage(fd.fd, path)};

    if (!create) {
        bool valid = false;
        {
            // Keeps out a process resetting the image under its own Lock, where the header is zero
            // for a moment.
            FileLockGuard lock(fd.fd, path, false);
            valid = HeaderValid(mapping.image->header);
        }
        if (!valid) Fail(path, "not a device state file of this simulator (bad header)");
    }

    // The guards let go only once the StateFile exists; if its allocation throws, they still close
    // and unmap.
    std::shared_ptr<StateFile> file(new StateFile(path, fd.fd, mapping.image, key.first, key.second));
    fd.release();
    mapping.release();
    registry.files[key] = file;
    return file;
}

void StateFile::LockFile() { system::LockFileWaiting(fd); }

void StateFile::UnlockFile() { system::UnlockFile(fd); }

// The mutex comes first because all threads share one descriptor, on which the file lock cannot
// keep them apart.
StateFile::Lock::Lock(StateFile& file_) : file(file_), guard(file_.mutex) { file.LockFile(); }

StateFile::Lock::~Lock() {
    file.UnlockFile();
    guard.unlock();
    file.wakeup.notify_all();
}

// Both locks are free during the wait, so the image may have changed on return, and a wakeup can
// be spurious: callers must check their condition again. Another process's release does not signal
// wakeup. The file lock is retaken with the mutex already held, in the constructor's order.
void StateFile::Lock::WaitUntil(std::int64_t deadlineNs) {
    file.UnlockFile();
    file.wakeup.wait_until(guard, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
    file.LockFile();
}

}  // namespace vexosim
