// TI-TXT, read strictly and written as the chip maker's tools write it.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "VexoSim.h"

namespace vexosim {
namespace {

// Exclusive limit: the last valid byte address is 0xFFFFFF, and a section may end exactly here.
constexpr std::uint32_t kAddressLimit = 0x1000000;  // 24-bit addresses

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "text" with its double quotes, for the messages below.
std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

// Each format error leaves through here as std::invalid_argument, which ReadTiTxtFile catches to
// put the path in front. It does not return, so callers go on without an else.
[[noreturn]] void Refuse(std::size_t line, const std::string& what) {
    throw std::invalid_argument("line " + std::to_string(line) + ": " + what);
}

// Strips blanks only; a trailing tab stays and makes the line fail later.
std::string_view WithoutTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::uint32_t ParseAddress(std::string_view digits, std::size_t line) {
    if (digits.size() < 4) Refuse(line, "an address needs at least four hex digits");
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) Refuse(line, Quoted(digits) + " is not a hex address");
        value = value * 16 + static_cast<std::uint64_t>(d);
        // Checked after each digit, so the value stays below 28 bits however long the text is, and
        // leading zeros do no harm.
        if (value >= kAddressLimit) Refuse(line, "address beyond 24 bits");
    }
    return static_cast<std::uint32_t>(value);
}

void ParseData(std::string_view text, std::size_t line, FirmwareSection& section) {
    // Each round takes two digits and the blank after them. For "31 40", i is 0 and then 3, and
    // the loop ends because the second pair ends at size 5. For "31 4" the second round finds too
    // few characters and refuses before reading past the end.
    for (std::size_t i = 0;; i += 3) {
        if (i + 2 > text.size()) Refuse(line, "a data line holds hex byte pairs separated by single blanks");
        if (text[i] == ' ' || text[i + 1] == ' ') Refuse(line, "bytes must be separated by single blanks");
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) Refuse(line, Quoted(text.substr(i, 2)) + " is not a hex byte");
        section.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        if (i + 2 == text.size()) break;
        if (text[i + 2] != ' ') Refuse(line, "bytes must be separated by single blanks");
    }
    // Bytes of successive lines gather in the same section, so this measures the whole section so
    // far, not just this line.
    if (section.address + section.bytes.size() > kAddressLimit) Refuse(line, "section reaches beyond 24 bits");
}

}  // namespace

FirmwareImage ParseTiTxt(const std::string& text) {
    FirmwareImage image;
    std::size_t line = 0;
    bool ended = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline; start then moves past the end of the text and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        std::string_view content(text.data() + start, end - start);
        start = end + 1;
        ++line;
        // The carriage return goes before the blanks, so that blanks in front of a CRLF are
        // stripped as well.
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        if (content.find('\r') != std::string_view::npos) Refuse(line, "carriage return inside a line");
        content = WithoutTrailingBlanks(content);
        // After the final q only blank lines are accepted.
        if (ended) {
            if (!content.empty()) Refuse(line, "text after the final q");
            continue;
        }
        if (content.empty()) Refuse(line, "empty line");
        if (content == "q" || content == "Q") {
            // The same check runs at the next @ line, so each section of a returned image has
            // data. A lone q is valid and gives an image without sections.
            if (!image.sections.empty() && image.sections.back().bytes.empty()) Refuse(line, "section without data");
            ended = true;
        } else if (content.front() == '@') {
            if (!image.sections.empty() && image.sections.back().bytes.empty()) Refuse(line, "section without data");
            image.sections.push_back({ParseAddress(content.substr(1), line), {}});
        } else {
            if (image.sections.empty()) Refuse(line, "data before the first @ADDR line");
            ParseData(content, line, image.sections.back());
        }
    }
    if (!ended) Refuse(line + 1, "no final q line");
    return image;
}

FirmwareImage ReadTiTxtFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read firmware file " + path);
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read firmware file " + path);
    try {
        return ParseTiTxt(text.str());
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(path + ": " + e.what());
    }
}

std::string FormatTiTxt(const FirmwareImage& image) {
    std::string out;
    char buffer[16];
    for (const FirmwareSection& section : image.sections) {
        // %04X is a minimum width: 0x10000 is written with five digits, which ParseAddress
        // accepts.
        std::snprintf(buffer, sizeof buffer, "@%04X\r\n", section.address);
        out += buffer;
        for (std::size_t i = 0; i < section.bytes.size(); ++i) {
            std::snprintf(buffer, sizeof buffer, "%02X", section.bytes[i]);
            out += buffer;
            // A line ends after 16 bytes or at the section's last byte, so 18 bytes give lines of
            // 16 and 2 without a trailing blank.
            out += (i % 16 == 15 || i + 1 == section.bytes.size()) ? "\r\n" : " ";
        }
    }
    out += "q\r\n";
    return out;
}

}  // namespace vexosim
