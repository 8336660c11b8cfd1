// Windows: the device's UTF-16 texts in the console's output code page (the
// system's ANSI code page when the process has no console), one character at
// a time, so that a text cut at the capacity keeps whole characters.
#include <windows.h>

#include <string>

#include "WideText.h"

namespace vexo {

namespace {

UINT NarrowCodePage() {
    const UINT console = ::GetConsoleOutputCP();
    return console != 0 ? console : CP_ACP;
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The narrow form of one character (one or two UTF-16 units), or a blank
// when the code page has none.
std::string NarrowCharacter(UINT codePage, const wchar_t* c, int units) {
    char bytes[8];
    BOOL defaulted = FALSE;
    // UTF-8 takes neither a default character nor the flag that reports it.
    const bool utf8 = codePage == CP_UTF8;
    const int length = ::WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, c, units,
                                             bytes, sizeof bytes, nullptr, utf8 ? nullptr : &defaulted);
    if (length <= 0 || defaulted) return " ";
    return std::string(bytes, static_cast<std::size_t>(length));
}

}  // namespace

std::string NarrowText(const wchar_t* text, std::size_t capacity) {
    std::string narrow;
    if (capacity == 0) return narrow;
    const UINT codePage = NarrowCodePage();
    for (const wchar_t* c = text; *c != L'\0';) {
        const int units = IsHighSurrogate(c[0]) && IsLowSurrogate(c[1]) ? 2 : 1;
        const std::string bytes = NarrowCharacter(codePage, c, units);
        if (narrow.size() + bytes.size() > capacity - 1) break;
        narrow += bytes;
        c += units;
    }
    return narrow;
}

std::string FileNameText(const char* name) {
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (units <= 0) return name;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), units);
    // At most four bytes for each unit, and the end.
    return NarrowText(wide.c_str(), wide.size() * 4 + 1);
}

}  // namespace vexo
