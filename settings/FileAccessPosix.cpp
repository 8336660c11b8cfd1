/*
 * Thin wrappers that pass on the result and errno of one POSIX call each. A read or write may
 * handle fewer bytes than asked, so callers must continue with the rest.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "FileAccess.h"

namespace vexosettings::files {

int OpenToRead(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// O_EXCL makes the call fail with EEXIST when the path already exists.
int CreateNew(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

long ReadSome(int fd, char* buffer, std::size_t size) { return read(fd, buffer, size); }

long WriteSome(int fd, const char* data, std::size_t size) { return write(fd, data, size); }

bool FlushToDisk(int fd) { return fsync(fd) == 0; }

bool Replace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

}  // namespace vexosettings::files
