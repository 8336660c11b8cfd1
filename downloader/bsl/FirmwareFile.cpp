#include "FirmwareFile.h"

#include <fstream>

namespace vexo::titxt {

namespace {

constexpr std::size_t kMaxFirmwareFileBytes = 64u << 20;

struct CheckedFile {
    std::string path;
    Image image;
};

// Written by the check and read by the loader layer, on the downloader's
// one thread.
std::optional<CheckedFile>& TheCheckedFile() {
    static std::optional<CheckedFile> checked;
    return checked;
}

}  // namespace

std::optional<std::string> ReadFirmwareText(const char* path) {
    if (path == nullptr) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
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

void KeepCheckedImage(const char* path, Image image) { TheCheckedFile() = CheckedFile{path, std::move(image)}; }

const Image* CheckedImage(const char* path) {
    const std::optional<CheckedFile>& checked = TheCheckedFile();
    if (path == nullptr || !checked || checked->path != path) return nullptr;
    return &checked->image;
}

}  // namespace vexo::titxt
