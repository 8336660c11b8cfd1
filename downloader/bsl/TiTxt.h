#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ChipMemory.h"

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

// Parses TI-TXT strictly: "@ADDR" lines (hex, at least four digits, any
// leading zeros, a value below kAddressLimit), data lines of hexadecimal
// byte pairs separated by single blanks, and a final "q". Accepts upper- and
// lower-case hex, CR LF or LF line ends, trailing blanks, odd addresses,
// odd byte counts and a UTF-8 byte order mark at the start; refuses anything
// else, naming the line, and says so of UTF-16 text and of a Ctrl-Z.
ParseResult Parse(std::string_view text);

// One block of at most a given size at consecutive addresses.
struct Block {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

bool IsInfoMemory(std::uint32_t address);
// The size of the erase segment that holds address.
std::uint32_t SegmentSizeAt(std::uint32_t address);
// The most bytes a loader block starting at address may hold so that it
// stays on its side of 0x10000.
std::size_t RoomBefore64K(std::uint32_t address);

// Hands out an image's bytes in file order, each byte once, in blocks of at
// most maxBytes that never leave their section nor cross 0x10000. A block of
// at most one main-flash segment never crosses a segment boundary (128 bytes
// apart in information memory, 512 elsewhere), so erasing the segment of
// each block's first byte erases every segment the image touches.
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
