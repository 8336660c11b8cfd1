#include "KeypadTexts.h"

#include <cstdio>

namespace vexo {

std::string Printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        if (c == '\\') {
            text += "\\\\";
        } else if (c >= 0x20 && c <= 0x7E) {
            text += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            text += escape;
        }
    }
    return text;
}

std::string BytesAsCharacters(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

bool NamesSerialNumber(std::string_view given, std::string_view serial) {
    return given == serial || given == Printable(serial) || given == BytesAsCharacters(serial);
}

}  // namespace vexo
