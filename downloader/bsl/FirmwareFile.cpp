#include "FirmwareFile.h"

#include <filesystem>
#include <fstream>

namespace vexo::titxt {

namespace {

constexpr std::size_t kMaxFirmwareFileBytes = 64u << 20;

}  // namespace

std::optional<std::string> ReadFirmwareText(const char* path) {
    if (path == nullptr) return std::nullopt;
    // UTF-8, as the programs hold it: opened in UTF-16 on Windows, whatever
    // the ANSI code page.
    const std::string name(path);
    std::ifstream in(std::filesystem::path(std::u8string(name.begin(), name.end())), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFirmwareFileBytes) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace vexo::titxt
