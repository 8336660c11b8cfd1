// Windows: the C runtime's descriptors in binary mode (the document's bytes as
// they stand), a part at most INT_MAX bytes long, and MoveFileEx, since the
// C runtime's rename does not replace an existing file. Paths are taken as
// they stand (no links are read); a replaced file takes the folder's
// permissions, as every new file there does. Paths go to the system in
// UTF-16, whatever the ANSI code page.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "FileAccess.h"
#include "common/Utf8Path.h"

namespace vexo::files {

namespace {

std::wstring Wide(const std::string& path) { return Utf8Path(path).wstring(); }

unsigned PartSize(std::size_t size) { return static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)); }

TargetKind KindOf(unsigned short mode) {
    if ((mode & _S_IFMT) == _S_IFREG) return TargetKind::REGULAR;
    if ((mode & _S_IFMT) == _S_IFCHR) return TargetKind::STREAM;
    if ((mode & _S_IFMT) == _S_IFDIR) return TargetKind::FOLDER;
    return TargetKind::OTHER;
}

}  // namespace

bool FindTarget(const std::string& path, Target& target) {
    struct _stat64 status{};
    if (_wstat64(Wide(path).c_str(), &status) == 0) {
        target.kind = KindOf(status.st_mode);
    } else if (errno == ENOENT) {
        target.kind = TargetKind::MISSING;
    } else {
        return false;
    }
    target.path = path;
    return true;
}

bool MayWrite(const std::string& path) { return _waccess(Wide(path).c_str(), 2) == 0; }

int OpenStream(const std::string& path) { return _wopen(Wide(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT); }

bool IsStandardOutput(int) { return false; }

bool TakeOwnerAndMode(int, const std::string&) { return true; }

bool IsRegularFile(int fd) {
    struct _stat64 status{};
    return _fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

int OpenToRead(const std::string& path) { return _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

int CreateNew(const std::string& path) {
    return _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

long ReadSome(int fd, char* buffer, std::size_t size) { return _read(fd, buffer, PartSize(size)); }

long WriteSome(int fd, const char* data, std::size_t size) { return _write(fd, data, PartSize(size)); }

bool FlushToDisk(int fd) { return _commit(fd) == 0; }

bool Replace(const std::string& from, const std::string& to) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

}  // namespace vexo::files
