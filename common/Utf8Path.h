// A path as the programs hold it (UTF-8: Linux's, and on Windows the
// programs' own text, whatever the ANSI code page) as the file system takes
// it: its bytes on Linux, UTF-16 on Windows, so that no code page ever
// stands between a name and its file.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path Utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The other way: a path's name in UTF-8.
inline std::string Utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}
