#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::titxt {

// One @ADDR section: its bytes lie at consecutive addresses from address on.
struct Section {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

struct Image {
    std::vector<Section> sections;
    std::size_t DataBytes() const;
};

struct ParseResult {
    bool ok = false;
    Image image;
    std::size_t errorLine = 0;  // 1-based line of the first fault
    std::string error;          // what is wrong there
};

// The highest address a loader command can carry (24 bits).
inline constexpr std::uint32_t kAddressLimit = 0x1000000;

// Parses TI-TXT strictly: "@ADDR" lines (hex, at least four digits), data
// lines of hexadecimal byte pairs separated by single blanks, and a final
// "q". Accepts upper- and lower-case hex, CR LF or LF line ends, trailing
// blanks, odd addresses and odd byte counts; refuses anything else, naming
// the line.
ParseResult Parse(std::string_view text);

// One block of at most a given size at consecutive addresses.
struct Block {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

inline constexpr std::uint32_t kFlashSegmentSize = 512;

// Hands out an image's bytes in file order, each byte once, in blocks of at
// most maxBytes that never leave their section. A block of at most one flash
// segment never crosses a segment boundary, so erasing the segment of each
// block's first byte erases every segment the image touches.
class BlockReader {
public:
    explicit BlockReader(Image image);
    bool HasMore() const;
    Block Next(std::size_t maxBytes);

private:
    Image image;
    std::size_t section = 0;
    std::size_t offset = 0;
};

}  // namespace vexo::titxt
