// Windows: the file behind the standard output handle, by its final path.
#include <windows.h>

#include <filesystem>

#include "Transcript.h"
#include "common/Utf8Path.h"

namespace vexo::downloader {

std::optional<std::string> TranscriptFile() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == INVALID_HANDLE_VALUE || output == nullptr || GetFileType(output) != FILE_TYPE_DISK)
        return std::nullopt;
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleW(output, path, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= MAX_PATH * 4) return std::nullopt;
    std::wstring name(path, length);
    // Without the "\\?\" that the final path carries.
    if (name.rfind(L"\\\\?\\", 0) == 0) name.erase(0, 4);
    return Utf8Name(std::filesystem::path(name));
}

}  // namespace vexo::downloader
