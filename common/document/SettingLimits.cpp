#include "SettingLimits.h"

#include <cstdio>

namespace vexo {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string SerialMisfit(const std::string& serial, const std::string& version) {
    const std::size_t room = SerialRoom(version.size());
    if (serial.size() <= room) return "";
    return "'" + Printable(serial) + "' has " + std::to_string(serial.size()) +
           " characters; a keypad with firmware version '" + Printable(version) + "' reports at most " +
           std::to_string(room);
}

bool IsSerialText(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

bool ParseHexByte(std::string_view text, std::uint8_t& value) {
    if (text.empty() || text.size() > 2) return false;
    unsigned result = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        result = result * 16 + static_cast<unsigned>(digit);
    }
    value = static_cast<std::uint8_t>(result);
    return true;
}

std::string FormatHexByte(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

}  // namespace vexo
