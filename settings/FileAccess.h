// The operating system's side of a settings file: descriptors opened for
// reading and for a new file, reads and writes of a part, the flush to disk
// and the replacement of one file by another. One implementation per
// platform: FileAccessPosix.cpp, FileAccessWindows.cpp. Every failure leaves
// its cause in errno.
#pragma once

#include <cstddef>
#include <string>

namespace vexosettings::files {

// A descriptor of path for reading; -1 on failure.
int OpenToRead(const std::string& path);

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

}  // namespace vexosettings::files
