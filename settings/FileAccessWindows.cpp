// Windows: the C runtime's descriptors in binary mode (the document's bytes as
// they stand), a part at most INT_MAX bytes long, and MoveFileEx, since the
// C runtime's rename does not replace an existing file.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "FileAccess.h"

namespace vexosettings::files {

namespace {

unsigned PartSize(std::size_t size) { return static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

int OpenToRead(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

int CreateNew(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

long ReadSome(int fd, char* buffer, std::size_t size) { return _read(fd, buffer, PartSize(size)); }

long WriteSome(int fd, const char* data, std::size_t size) { return _write(fd, data, PartSize(size)); }

bool FlushToDisk(int fd) { return _commit(fd) == 0; }

bool Replace(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

}  // namespace vexosettings::files
