// Windows: the state file opened with CreateFile (as a C runtime file
// number), mapped with CreateFileMapping, locked with LockFileEx on one byte
// beyond the image, so that the lock never blocks a read of the image.
#include <windows.h>
#include <io.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>

#include "StateFileSystem.h"

namespace vexosim::system {
namespace {

// This is the upper half of the offset, so 1 means 1 << 32. Windows allows locking a range past
// the end of a file, and doing so does not make the file grow.
constexpr DWORD kLockOffsetHigh = 1;  // the lock byte sits at 4 GiB

[[noreturn]] void Fail(const std::string& path, const std::string& what, DWORD error) {
    throw std::runtime_error("device state file " + path + ": " + what + ": Windows error " + std::to_string(error));
}

// The handle still belongs to the file number, so it must not be closed on its own.
HANDLE HandleOf(FileNumber file) { return reinterpret_cast<HANDLE>(::_get_osfhandle(file)); }

BY_HANDLE_FILE_INFORMATION Information(FileNumber file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(HandleOf(file), &information)) Fail(path, "cannot stat", ::GetLastError());
    return information;
}

}  // namespace

// A colon would split Windows paths after the drive letter.
const char kPathListSeparator = ';';

FileNumber OpenFile(const std::string& path, Access access) {
    const DWORD rights = access == Access::READ ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // OPEN_ALWAYS creates a missing file but leaves the contents of an existing one alone, so the
    // old generation survives until Create reads it.
    const DWORD disposition = access == Access::CREATE ? OPEN_ALWAYS : OPEN_EXISTING;
    // The share flags let other processes open the same file for reading and writing while this
    // handle is open.
    const HANDLE handle = ::CreateFileA(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        Fail(path, access == Access::CREATE ? "cannot create" : "cannot open", ::GetLastError());
    // On success the file number owns the handle and closing the number closes both; on failure
    // the handle is still ours to close.
    const int file = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), access == Access::READ ? _O_RDONLY : 0);
    if (file < 0) {
        ::CloseHandle(handle);
        Fail(path, "cannot open", ERROR_TOO_MANY_OPEN_FILES);
    }
    return file;
}

void CloseFile(FileNumber file) { ::_close(file); }

// The volume serial number and file index stand in for device and inode. The index arrives in two
// 32-bit halves: high 1 and low 5 give 0x100000005.
FileIdentity Identify(FileNumber file, const std::string& path) {
    const BY_HANDLE_FILE_INFORMATION information = Information(file, path);
    return {information.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::uint64_t FileSize(FileNumber file, const std::string& path) {
    const BY_HANDLE_FILE_INFORMATION information = Information(file, path);
    return (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
}

void Resize(FileNumber file, const std::string& path, std::uint64_t size) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends the file at its current position, so the pointer has to be
    // moved first.
    if (!::SetFilePointerEx(HandleOf(file), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(HandleOf(file)))
        Fail(path, "cannot resize", ::GetLastError());
}

std::size_t ReadImage(FileNumber file, const std::string& path, StateImage& image) {
    // The zeroed offset makes the read start at the beginning, wherever the file pointer stands.
    // With an explicit offset, an empty file reports ERROR_HANDLE_EOF, which counts as zero bytes
    // read, not as a failure; the caller then sees the short count.
    OVERLAPPED start{};
    DWORD read = 0;
    if (!::ReadFile(HandleOf(file), &image, sizeof image, &read, &start) && ::GetLastError() != ERROR_HANDLE_EOF)
        Fail(path, "cannot read", ::GetLastError());
    return read;
}

StateImage* MapImage(FileNumber file, const std::string& path) {
    const HANDLE mapping =
        ::CreateFileMappingA(HandleOf(file), nullptr, PAGE_READWRITE, 0, sizeof(StateImage), nullptr);
    if (mapping == nullptr) Fail(path, "cannot map", ::GetLastError());
    // The view keeps the mapping alive.
    void* view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(StateImage));
    // Fetched before CloseHandle, which may overwrite the last error.
    const DWORD error = ::GetLastError();
    ::CloseHandle(mapping);
    if (view == nullptr) Fail(path, "cannot map", error);
    return static_cast<StateImage*>(view);
}

void UnmapImage(StateImage* image) { ::UnmapViewOfFile(image); }

void LockFile(FileNumber file, const std::string& path, bool shared) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits for the lock. The range is one byte long,
    // and without the exclusive flag the lock is shared.
    if (!::LockFileEx(HandleOf(file), shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at))
        Fail(path, "cannot lock", ::GetLastError());
}

void LockFileWaiting(FileNumber file) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    ::LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
}

// The range must match the locked one exactly, so offset and length repeat those of the lock
// calls.
void UnlockFile(FileNumber file) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    ::UnlockFileEx(HandleOf(file), 0, 1, 0, &at);
}

// Mode 06 asks for read (4) and write (2) together.
bool MayOpen(const std::string& path) { return ::_access(path.c_str(), 06) == 0; }

}  // namespace vexosim::system
