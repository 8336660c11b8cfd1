#include "WideText.h"

namespace vexo {

namespace {

std::string EncodeUtf8(char32_t c) {
    std::string bytes;
    if (c < 0x80) {
        bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        bytes += static_cast<char>(0xC0 | (c >> 6));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes += static_cast<char>(0xE0 | (c >> 12));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (c >> 18));
        bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    return bytes;
}

bool HasNarrowForm(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

std::string NarrowText(const wchar_t* text, std::size_t capacity) {
    std::string narrow;
    if (capacity == 0) return narrow;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        const auto code = static_cast<char32_t>(*c);
        const std::string bytes = HasNarrowForm(code) ? EncodeUtf8(code) : std::string(" ");
        if (narrow.size() + bytes.size() > capacity - 1) break;
        narrow += bytes;
    }
    return narrow;
}

std::string FileNameText(const char* name) { return name; }

}  // namespace vexo
