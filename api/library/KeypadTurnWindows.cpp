// Windows: a byte-range lock (LockFileEx) on a file named after the device's
// path, in the machine's shared application data folder
// (%ProgramData%\Vexo\turns), which every user may create files in and read.
// Such a lock belongs to the file handle, not to a thread: each connection
// opens its own handle, so two connections take turns whether they run in
// one process or two and whichever thread gives the turn back; and Windows
// lifts the lock when its holder's process ends, so a program that dies in
// its turn blocks no one. A named mutex would do neither: it belongs to the
// thread that took it.
#include <windows.h>

#include <shlobj.h>

#include <cwctype>
#include <string>

#include "KeypadTurn.h"

namespace vexo {

namespace {

// A file name made from the device's path: letters and digits kept, every
// other character (backslashes, '?', ':' among them) as '_'. Long enough to
// tell a machine's keypads apart, short enough for any folder.
std::wstring LockFileName(const std::string& devicePath) {
    std::wstring name = L"keypad-";
    for (const char c : devicePath) {
        const auto byte = static_cast<unsigned char>(c);
        name += (byte < 0x80 && std::iswalnum(byte)) ? static_cast<wchar_t>(byte) : L'_';
    }
    constexpr std::size_t kMaxName = 200;
    if (name.size() > kMaxName) name.resize(kMaxName);
    return name + L".lock";
}

// %ProgramData%\Vexo\turns, made where it is missing; empty where it cannot be.
std::wstring TurnFolder() {
    PWSTR shared = nullptr;
    if (::SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &shared) != S_OK) {
        ::CoTaskMemFree(shared);
        return {};
    }
    std::wstring folder = std::wstring(shared) + L"\\Vexo";
    ::CoTaskMemFree(shared);
    for (const std::wstring& level : {folder, folder + L"\\turns"}) {
        if (!::CreateDirectoryW(level.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return folder + L"\\turns";
}

HANDLE HandleOf(std::intptr_t lock) { return reinterpret_cast<HANDLE>(lock); }

// The whole file's range: the lock is about the keypad, not the bytes.
bool LockAll(HANDLE file, DWORD flags) {
    OVERLAPPED start{};
    return ::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &start) != 0;
}

}  // namespace

void KeypadTurn::Open(const std::string& devicePath) {
    Close();
    const std::wstring folder = TurnFolder();
    if (folder.empty()) return;
    const std::wstring path = folder + L"\\" + LockFileName(devicePath);
    // Read access is enough to lock, and is what another user's file grants.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) lock = reinterpret_cast<std::intptr_t>(file);
}

void KeypadTurn::Close() {
    if (lock == kNone) return;
    ::CloseHandle(HandleOf(lock));
    lock = kNone;
}

bool KeypadTurn::TryTake() {
    if (lock == kNone) return true;
    if (LockAll(HandleOf(lock), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) return true;
    // Anything but another holder (a file system without locks) takes no turns.
    return ::GetLastError() != ERROR_LOCK_VIOLATION;
}

void KeypadTurn::Give() {
    if (lock == kNone) return;
    OVERLAPPED start{};
    ::UnlockFileEx(HandleOf(lock), 0, MAXDWORD, MAXDWORD, &start);
}

}  // namespace vexo
