// The operating system's side of a device state file: opening it, its
// identity, its size, its shared mapping and the lock that serialises
// processes. One implementation per platform: StateFileLinux.cpp (open, mmap,
// fcntl locks), StateFileWindows.cpp (CreateFile, CreateFileMapping, LockFileEx).
// Every failure throws std::runtime_error naming the file and the step.
#pragma once

#include <cstdint>
#include <string>

#include "StateLayout.h"

namespace vexosim::system {

// An open state file: a file descriptor of the C runtime.
using FileNumber = int;

struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
};

enum class Access { READ, READ_WRITE, CREATE };

FileNumber OpenFile(const std::string& path, Access access);
void CloseFile(FileNumber file);
FileIdentity Identify(FileNumber file, const std::string& path);
std::uint64_t FileSize(FileNumber file, const std::string& path);
void Resize(FileNumber file, const std::string& path, std::uint64_t size);
// Reads the image from the file's start; gives the bytes read.
std::size_t ReadImage(FileNumber file, const std::string& path, StateImage& image);

StateImage* MapImage(FileNumber file, const std::string& path);
void UnmapImage(StateImage* image);

// The lock between processes; the system drops it when a process dies.
void LockFile(FileNumber file, const std::string& path, bool shared);
// Waits for the lock as long as it takes (only a bad file number fails).
void LockFileWaiting(FileNumber file);
void UnlockFile(FileNumber file);

// Whether this user may open path for reading and writing, as hidraw asks of
// an open; errno says why not.
bool MayOpen(const std::string& path);
// Separates the paths of a list of state files (as in PATH).
extern const char kPathListSeparator;

}  // namespace vexosim::system
