// Windows: the file behind the standard output handle, by its final path.
#include <windows.h>

#include "Transcript.h"

namespace vexo::downloader {

std::optional<std::string> TranscriptFile() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == INVALID_HANDLE_VALUE || output == nullptr || GetFileType(output) != FILE_TYPE_DISK)
        return std::nullopt;
    char path[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleA(output, path, sizeof path, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof path) return std::nullopt;
    std::string name(path, length);
    // Without the "\\?\" that the final path carries.
    if (name.rfind("\\\\?\\", 0) == 0) name.erase(0, 4);
    return name;
}

}  // namespace vexo::downloader
