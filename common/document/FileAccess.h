// The operating system's side of a settings file: what a path names,
// descriptors opened for reading, for a new file and into a device, reads and
// writes of a part, the flush to disk and the replacement of one file by
// another. One implementation per platform: FileAccessLinux.cpp,
// FileAccessWindows.cpp. Every failure leaves its cause in errno.
#pragma once

#include <cstddef>
#include <string>

namespace vexo::files {

enum class TargetKind {
    MISSING,  // nothing there yet
    REGULAR,
    STREAM,  // a character device or a FIFO
    FOLDER,
    OTHER,  // a block device, a socket
};

// What a document written to a path would meet.
struct Target {
    TargetKind kind = TargetKind::MISSING;
    // The entry at the end of the path's symbolic links (the path itself when
    // it is no link): the file that a new document replaces or becomes.
    std::string path;
};

// False when path cannot be looked at.
bool FindTarget(const std::string& path, Target& target);

// Whether the calling user may write the file at path, by its permissions.
bool MayWrite(const std::string& path);

// A descriptor for writing into the character device or FIFO at path (no
// file is made; a FIFO waits for its reader); -1 on failure, also when what
// was opened is neither.
int OpenStream(const std::string& path);

// Whether fd writes to where the process's standard output goes.
bool IsStandardOutput(int fd);

// Gives the file of fd the owner and the permissions of the file at path.
bool TakeOwnerAndMode(int fd, const std::string& path);

// A descriptor of path for reading, opened without waiting (a FIFO with no
// writer opens at once); -1 on failure.
int OpenToRead(const std::string& path);

// Whether fd is a regular file's.
bool IsRegularFile(int fd);

// A descriptor of a new file at path, which must not exist, with the usual
// permissions; -1 on failure.
int CreateNew(const std::string& path);

// The bytes read into buffer (0 at the end) or written from data; -1 on failure.
long ReadSome(int fd, char* buffer, std::size_t size);
long WriteSome(int fd, const char* data, std::size_t size);

// Whether what fd's file holds is on disk.
bool FlushToDisk(int fd);

// Whether from took the place of to, atomically.
bool Replace(const std::string& from, const std::string& to);

}  // namespace vexo::files
