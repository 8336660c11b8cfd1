// Windows: a named mutex in the global namespace, named after the device's
// path (with its backslashes replaced, which a name may not hold). A mutex
// that its holder left by ending is handed on as abandoned, so a program
// that dies in its turn blocks no one.
#include <windows.h>

#include "KeypadTurn.h"

namespace vexo {

namespace {

std::wstring MutexName(const std::string& devicePath) {
    std::wstring name = L"Global\\vexo-keypad-turn-";
    for (const char c : devicePath) name += c == '\\' ? L'/' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return name.substr(0, MAX_PATH);
}

HANDLE HandleOf(std::intptr_t lock) { return reinterpret_cast<HANDLE>(lock); }

}  // namespace

void KeypadTurn::Open(const std::string& devicePath) {
    Close();
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexName(devicePath).c_str());
    if (mutex != nullptr) lock = reinterpret_cast<std::intptr_t>(mutex);
}

void KeypadTurn::Close() {
    if (lock == kNone) return;
    ::CloseHandle(HandleOf(lock));
    lock = kNone;
}

bool KeypadTurn::TryTake() {
    if (lock == kNone) return true;
    const DWORD waited = ::WaitForSingleObject(HandleOf(lock), 0);
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void KeypadTurn::Give() {
    if (lock != kNone) ::ReleaseMutex(HandleOf(lock));
}

}  // namespace vexo
