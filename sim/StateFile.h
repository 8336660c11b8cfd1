// A device state file, mapped shared.
//
// A process maps each state file once (a registry keyed by the file's inode
// hands out shared references), so that all threads of a process work on one
// mapping under one mutex. Across processes a lock on the whole file serialises
// access (StateFileSystem.h holds what differs between the systems); the
// kernel drops it when a process dies, so a killed process leaves
// the device as its last completed operation left it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "StateLayout.h"

namespace vexosim {

class StateFile {
public:
    // Maps an existing state file; throws std::runtime_error (naming the
    // file) when it cannot be opened or is not a state file of this layout.
    static std::shared_ptr<StateFile> Open(const std::string& path);
    // Creates the file, or resets an existing one, and maps it. The caller
    // fills the image under a Lock; Create leaves it zeroed with a valid
    // header and the generation of the previous device bumped.
    static std::shared_ptr<StateFile> Create(const std::string& path);
    // A copy of the image of a state file that this user may read but not
    // write, as hidapi still lists a hidraw node that it may not open; throws
    // as Open does.
    static std::unique_ptr<StateImage> ReadCopy(const std::string& path);

    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    const std::string& path() const { return filePath; }

    // Exclusive access to the image, in this process and across processes.
    class Lock {
    public:
        explicit Lock(StateFile& file);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        StateImage& image() { return *file.image; }
        // Gives up the lock until woken (another thread of this process
        // released its lock) or until the CLOCK_MONOTONIC time deadlineNs.
        void WaitUntil(std::int64_t deadlineNs);

    private:
        StateFile& file;
        std::unique_lock<std::mutex> guard;
    };

private:
    StateFile(std::string path, int fd, StateImage* image, std::uint64_t device, std::uint64_t inode);
    static std::shared_ptr<StateFile> Map(const std::string& path, int fd, bool create);

    void LockFile();
    void UnlockFile();

    const std::string filePath;
    const int fd;
    StateImage* const image;
    const std::uint64_t device;
    const std::uint64_t inode;
    std::mutex mutex;                // guards *image within this process, with the file lock
    std::condition_variable wakeup;  // signalled whenever a Lock is released
};

}  // namespace vexosim
