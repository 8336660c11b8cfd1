// The TI-TXT reader on text in memory: the parser, the cutting into blocks
// that the erase, the write and the verification use, and the loader layer's
// BSL_readTI_Text. Input: the text.
#include <string>
#include <string_view>
#include <vector>

#include "bsl/Bsl430.h"
#include "FuzzInput.h"
#include "bsl/TiTxt.h"

namespace {

// Every byte once, in file order, in blocks that keep to their section and
// their side of 0x10000, and (for blocks of at most a main-flash segment) to
// their erase segment.
void CheckBlocks(const vexo::titxt::Image& image, std::size_t maxBytes) {
    vexo::titxt::BlockReader reader(image);
    std::size_t section = 0;
    std::size_t offset = 0;
    std::size_t total = 0;
    while (reader.HasMore()) {
        const vexo::titxt::Block block = reader.Next(maxBytes);
        FUZZ_CHECK(!block.bytes.empty());
        FUZZ_CHECK(block.bytes.size() <= maxBytes);
        while (section < image.sections.size() && offset == image.sections[section].bytes.size()) {
            ++section;
            offset = 0;
        }
        FUZZ_CHECK(section < image.sections.size());
        const vexo::titxt::Section& s = image.sections[section];
        FUZZ_CHECK(block.address == s.address + offset);
        FUZZ_CHECK(offset + block.bytes.size() <= s.bytes.size());
        FUZZ_CHECK(
            std::equal(block.bytes.begin(), block.bytes.end(), s.bytes.begin() + static_cast<std::ptrdiff_t>(offset)));
        const std::uint32_t last = block.address + static_cast<std::uint32_t>(block.bytes.size()) - 1;
        FUZZ_CHECK(block.address >= vexo::chip::k64KBoundary || last < vexo::chip::k64KBoundary);
        if (maxBytes <= vexo::chip::kFlashSegmentSize) {
            const std::uint32_t segment = vexo::titxt::SegmentSizeAt(block.address);
            FUZZ_CHECK(block.address / segment == last / segment);
        }
        offset += block.bytes.size();
        total += block.bytes.size();
    }
    FUZZ_CHECK(total == image.DataBytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vexo::titxt::ParseResult parsed = vexo::titxt::Parse(text);
    if (!parsed.ok) {
        FUZZ_CHECK(!parsed.error.empty());
        FUZZ_CHECK(parsed.errorLine >= 1);
        FUZZ_CHECK(parsed.image.sections.empty());
    } else {
        FUZZ_CHECK(parsed.error.empty());
        for (const vexo::titxt::Section& s : parsed.image.sections)
            FUZZ_CHECK(s.address + s.bytes.size() <= vexo::titxt::kAddressLimit);
        for (std::size_t maxBytes : {std::size_t{1}, std::size_t{58}, std::size_t{512}, std::size_t{5000}})
            CheckBlocks(parsed.image, maxBytes);
    }

    // The loader layer reads a zero-terminated text: what comes before the
    // first zero byte.
    std::string terminated(text.substr(0, text.find('\0')));
    const vexo::titxt::ParseResult prefix = vexo::titxt::Parse(terminated);
    for (int maxBytes : {-1, 0, 32, 512, BSL_MEMORY_BLOCK_BYTES + 1}) {
        const MemoryBlock block = BSL_readTI_Text(terminated.data(), maxBytes);
        FUZZ_CHECK(block.numberOfBytes <= BSL_MEMORY_BLOCK_BYTES);
        if (!prefix.ok || maxBytes <= 0 || prefix.image.DataBytes() == 0) {
            FUZZ_CHECK(block.numberOfBytes == 0);
            continue;
        }
        vexo::titxt::BlockReader reader(prefix.image);
        const vexo::titxt::Block first =
            reader.Next(static_cast<std::size_t>(std::min(maxBytes, int{BSL_MEMORY_BLOCK_BYTES})));
        FUZZ_CHECK(block.startAddress == first.address);
        FUZZ_CHECK(block.numberOfBytes == first.bytes.size());
        FUZZ_CHECK(std::equal(first.bytes.begin(), first.bytes.end(), block.data));
    }
    return 0;
}
