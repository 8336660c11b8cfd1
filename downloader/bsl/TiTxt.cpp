/*
 * Turns TI-TXT text into sections of bytes and cuts those into blocks for the loader. Parse runs a
 * Parser over the text line by line; the first fault ends the run and is returned with its line
 * number, without the sections read so far. BlockReader then walks the sections of an image with a
 * section index and an offset, and steps over empty sections so that HasMore is true only while
 * bytes remain.
 */
#include "TiTxt.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vexo::titxt {

std::size_t Image::DataBytes() const {
    std::size_t total = 0;
    for (const Section& s : sections) total += s.bytes.size();
    return total;
}

namespace {

std::optional<std::uint8_t> HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr char kCtrlZ = '\x1A';

// UTF-16 text, with its byte order mark or without: one of the first two
// bytes is zero.
bool IsUtf16(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
    return text.size() >= 2 && (text[0] == '\0' || text[1] == '\0');
}

// Works on a view of the caller's text, which must outlive Run. One object serves one run, since
// Run uses up the view and moves the image out.
class Parser {
public:
    explicit Parser(std::string_view text) : rest(text) {}

    ParseResult Run() {
        ParseResult result;
        if (IsUtf16(rest)) {
            // No line has been read yet, and faults are reported with 1-based numbers.
            ++lineNumber;
            return Fail("UTF-16 text (save the file as UTF-8 or ANSI text)");
        }
        if (rest.starts_with(kUtf8ByteOrderMark)) rest.remove_prefix(kUtf8ByteOrderMark.size());
        bool ended = false;
        while (!rest.empty()) {
            ++lineNumber;
            const std::string_view line = NextLine();
            if (ended) {
                // Blank lines are a fault before the 'q' but accepted after it.
                if (!WithoutTrailingBlanks(line).empty()) return Fail("text after the final 'q'");
                continue;
            }
            const std::string_view content = WithoutTrailingBlanks(line);
            if (content.empty()) return Fail("empty line");
            if (content == "q" || content == "Q") {
                ended = true;
            } else if (content.front() == '@') {
                StartSection(content.substr(1));
            } else {
                AddData(content);
            }
            // Catches what StartSection and AddData refused, as their results are not looked at
            // above, and what NextLine found in the line.
            if (!error.empty()) return Failed();
        }
        if (!ended) {
            // Names the line after the last one, where the 'q' was due.
            ++lineNumber;
            return Fail("missing the final 'q'");
        }
        // 0 is free to mean "none": the index is the larger of two different ones, so it is at
        // least 1.
        if (const std::size_t overlap = FirstOverlappingSection(); overlap != 0) {
            lineNumber = sectionLines[overlap];
            return Fail("section overlaps an earlier one");
        }
        result.ok = true;
        result.image = std::move(image);
        return result;
    }

private:
    std::string_view NextLine() {
        const std::size_t end = rest.find('\n');
        // Without a line feed, end is npos and the line is the whole rest, so the last line needs
        // no line end.
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Drops just the one carriage return of a CR LF end; another one left in the line is a
        // fault.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos) SetError("stray carriage return");
        if (line.find(kCtrlZ) != std::string_view::npos) SetError("Ctrl-Z (0x1A), the end-of-file mark of old editors");
        return line;
    }

    // Toolchains pad addresses with leading zeros to any width; the value
    // decides.
    bool StartSection(std::string_view digits) {
        if (digits.size() < 4) return SetError("section address needs at least 4 hex digits");
        std::uint32_t address = 0;
        for (char c : digits) {
            const auto v = HexValue(c);
            if (!v) return SetError("section address is not hexadecimal");
            address = address * 16 + *v;
            // Checked after each digit, so the sum cannot overflow 32 bits however long the text
            // is: a value below 0x1000000 stays below 0x10000000 after one more digit.
            if (address >= kAddressLimit) return SetError("section address beyond 24 bits");
        }
        image.sections.push_back({address, {}});
        sectionLines.push_back(lineNumber);
        return true;
    }

    // Index of a section that shares an address with an earlier one, or 0.
    std::size_t FirstOverlappingSection() const {
        // Sorts indices, because the sections themselves must stay in file order. Empty sections
        // occupy no address and are left out.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < image.sections.size(); ++i)
            if (!image.sections[i].bytes.empty()) order.push_back(i);
        std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return image.sections[a].address < image.sections[b].address;
        });
        // Comparing neighbours is enough: if any two sections overlap, some neighbouring pair does
        // too. A section of 16 bytes at 0x4400 collides with one at 0x440F but not with one at
        // 0x4410. The later of the pair in the file is reported.
        for (std::size_t i = 1; i < order.size(); ++i) {
            const Section& lower = image.sections[order[i - 1]];
            if (image.sections[order[i]].address < lower.address + lower.bytes.size())
                return std::max(order[i - 1], order[i]);
        }
        return 0;
    }

    bool AddData(std::string_view content) {
        if (image.sections.empty()) return SetError("data before the first @ADDR line");
        Section& section = image.sections.back();
        // Each round takes two digits and then a blank, unless the line ends there: "31 40" has
        // its pairs at 0 and 3 and returns when 3 + 2 reaches the length 5.
        for (std::size_t i = 0;; i += 3) {
            if (i + 2 > content.size()) return SetError("incomplete byte");
            const auto high = HexValue(content[i]);
            const auto low = HexValue(content[i + 1]);
            if (!high || !low) return SetError("not a hexadecimal byte");
            // Tested before the byte is stored, so a section at 0xFFFFFF can hold one byte and no
            // second.
            if (section.address + section.bytes.size() >= kAddressLimit)
                return SetError("data beyond the 24-bit address range");
            section.bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
            if (i + 2 == content.size()) return true;
            if (content[i + 2] != ' ') return SetError("bytes must be separated by single blanks");
        }
    }

    // Keeps the first fault when several are found in a line; the false result lets callers refuse
    // in one statement.
    bool SetError(std::string what) {
        if (error.empty()) error = std::move(what);
        return false;
    }

    ParseResult Failed() const {
        ParseResult result;
        result.errorLine = lineNumber;
        result.error = error;
        return result;
    }

    ParseResult Fail(std::string what) {
        SetError(std::move(what));
        return Failed();
    }

    std::string_view rest;
    std::size_t lineNumber = 0;
    std::string error;
    Image image;
    std::vector<std::size_t> sectionLines;  // the line of each section's @ADDR
};

}  // namespace

ParseResult Parse(std::string_view text) { return Parser(text).Run(); }

bool IsInfoMemory(std::uint32_t address) { return address >= chip::kInfoStart && address < chip::kInfoEnd; }

std::uint32_t SegmentSizeAt(std::uint32_t address) {
    return IsInfoMemory(address) ? chip::kInfoSegmentSize : chip::kFlashSegmentSize;
}

std::size_t RoomBefore64K(std::uint32_t address) {
    // At 0xFFF0 there is room for 16 bytes. From 0x10000 on, SIZE_MAX drops out of the minimum
    // that Next takes.
    return address < chip::k64KBoundary ? chip::k64KBoundary - address : SIZE_MAX;
}

BlockReader::BlockReader(Image parsed) : image(std::move(parsed)) {
    while (section < image.sections.size() && image.sections[section].bytes.empty()) ++section;
}

bool BlockReader::HasMore() const { return section < image.sections.size(); }

Block BlockReader::Next(std::size_t maxBytes) {
    Block block;
    // A size of 0 gives an empty block and moves nothing, so a loop on HasMore needs a positive
    // size.
    if (!HasMore() || maxBytes == 0) return block;
    const Section& current = image.sections[section];
    block.address = current.address + static_cast<std::uint32_t>(offset);
    std::size_t length = std::min({maxBytes, current.bytes.size() - offset, RoomBefore64K(block.address)});
    // Small blocks stop at the segment's end: with maxBytes 512, a block at 0x4410 gets at most
    // 512 - 16 = 496 bytes, one at 0x1810 at most 128 - 16 = 112. Larger blocks may span segments.
    if (maxBytes <= chip::kFlashSegmentSize) {
        const std::uint32_t segment = SegmentSizeAt(block.address);
        length = std::min<std::size_t>(length, segment - block.address % segment);
    }
    const auto first = current.bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    block.bytes.assign(first, first + static_cast<std::ptrdiff_t>(length));
    offset += length;
    if (offset == current.bytes.size()) {
        offset = 0;
        // Leaves the finished section at least once, then passes any empty ones after it.
        do ++section;
        while (section < image.sections.size() && image.sections[section].bytes.empty());
    }
    return block;
}

}  // namespace vexo::titxt
