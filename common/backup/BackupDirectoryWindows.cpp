// Windows: the backups in the Vexo folder of the user's local application
// data folder, as a Windows path in UTF-8 (the programs' code page).
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>

#include "SettingsBackup.h"

namespace vexo {

std::string BackupDirectory() {
    PWSTR folder = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
    std::wstring path = SUCCEEDED(found) ? folder : L"";
    ::CoTaskMemFree(folder);
    if (path.empty()) return "";
    path = (std::filesystem::path(path) / L"Vexo").wstring();
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return "";
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

std::string WhyNoBackupDirectory() { return "the user's local application data folder is not known"; }

}  // namespace vexo
