/*
 * Models the chip's memory as one byte array with flash and RAM rules on top. Reads may cover the
 * whole address space, while writes are checked against the kind of memory they hit. Erasing sets
 * flash bits to one and programming can only clear them, so new data normally needs an erase
 * first. Flash operations also return the microseconds they take.
 */
#include "Memory.h"

#include <algorithm>
#include <cstring>

namespace vexosim {

std::string MemoryStatusText(MemoryStatus status) {
    switch (status) {
    case MemoryStatus::Ok:
        return "ok";
    case MemoryStatus::OutOfRange:
        return "address beyond the memory of the chip";
    case MemoryStatus::NotFlash:
        return "address range is not flash";
    case MemoryStatus::NotRam:
        return "address range is not RAM";
    }
    return "unknown memory status";
}

bool Memory::IsMainFlash(std::uint32_t address) {
    return (address >= kMainFlashLowStart && address < 0x10000) ||
           (address >= kMainFlashHighStart && address < kMainFlashHighEnd);
}

bool Memory::IsInfo(std::uint32_t address) { return address >= kInfoStart && address < kInfoEnd; }

// RAM, main flash and information memory are each contiguous, so the ends
// of a range decide.
bool Memory::IsAllRam(std::uint32_t address, std::size_t size) {
    // Size zero is refused first, since the last address would otherwise fall before the start.
    if (size == 0 || !InModel(address, size)) return false;
    const std::uint32_t last = address + static_cast<std::uint32_t>(size) - 1;
    return IsRam(address) && IsRam(last);
}

bool Memory::IsAllFlash(std::uint32_t address, std::size_t size) {
    if (size == 0 || !InModel(address, size)) return false;
    const std::uint32_t last = address + static_cast<std::uint32_t>(size) - 1;
    // Both ends must lie in the same kind of flash; a range from information memory into main
    // flash is refused.
    return (IsMainFlash(address) && IsMainFlash(last)) || (IsInfo(address) && IsInfo(last));
}

std::uint32_t Memory::ProgramMicros(std::uint32_t address, std::size_t size, bool block) {
    if (size == 0) return 0;
    // Counts the words touched, not bytes / 2: two bytes at an odd address span (2 + 1 + 1) / 2 =
    // 2 words.
    const std::uint32_t words = static_cast<std::uint32_t>((size + 1 + (address & 1)) / 2);
    // Five words in block mode cost the first, three middle and the last word time. A single word
    // has no separate last word and takes the plain rate.
    if (block && words >= 2) return kBlockFirstWordMicros + (words - 2) * kBlockWordMicros + kBlockLastWordMicros;
    return words * kWordProgramMicros;
}

MemoryStatus Memory::Read(std::uint32_t address, std::span<std::uint8_t> out) const {
    // Subtracting from the space avoids a sum that could wrap around.
    if (address > kAddressSpace || out.size() > kAddressSpace - address) return MemoryStatus::OutOfRange;
    if (!out.empty()) std::memcpy(out.data(), bytes + address, out.size());
    return MemoryStatus::Ok;
}

std::uint16_t Memory::ReadWord(std::uint32_t address) const {
    // Low byte first: 34 followed by 12 reads as 0x1234.
    return static_cast<std::uint16_t>(ReadByte(address) | (ReadByte(address + 1) << 8));
}

FlashResult Memory::EraseSegment(std::uint32_t address) {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    if (IsMainFlash(address)) {
        size = kMainSegmentSize;
    } else if (IsInfo(address)) {
        size = kInfoSegmentSize;
    } else {
        return {address < kAddressSpace ? MemoryStatus::NotFlash : MemoryStatus::OutOfRange, 0};
    }
    // Any address within a segment selects the whole segment, so round down to its start.
    start = address - (address % size);
    std::memset(bytes + start, 0xFF, size);
    return {MemoryStatus::Ok, kEraseMicros};
}

// Information memory keeps its content; only the two main flash ranges are erased.
FlashResult Memory::MassErase() {
    std::memset(bytes + kMainFlashLowStart, 0xFF, 0x10000 - kMainFlashLowStart);
    std::memset(bytes + kMainFlashHighStart, 0xFF, kMainFlashHighEnd - kMainFlashHighStart);
    return {MemoryStatus::Ok, kEraseMicros};
}

FlashResult Memory::Program(std::uint32_t address, std::span<const std::uint8_t> data, bool block) {
    if (data.empty()) return {};
    if (address >= kAddressSpace || data.size() > kAddressSpace - address) return {MemoryStatus::OutOfRange, 0};
    // Every address is checked before the first byte changes, so a refused call leaves flash as it
    // was.
    for (std::uint32_t a = address; a < address + data.size(); ++a) {
        if (!IsFlash(a)) return {MemoryStatus::NotFlash, 0};
    }
    // Programming F0 over 3C leaves 30, while an erased FF takes the data unchanged.
    for (std::size_t i = 0; i < data.size(); ++i) bytes[address + i] &= data[i];
    return {MemoryStatus::Ok, ProgramMicros(address, data.size(), block)};
}

MemoryStatus Memory::WriteRam(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (address >= kAddressSpace || data.size() > kAddressSpace - address) return MemoryStatus::OutOfRange;
    // RAM is contiguous, so testing both ends is enough; empty data skips the test because size -
    // 1 would wrap.
    if (!data.empty() && (!IsRam(address) || !IsRam(address + static_cast<std::uint32_t>(data.size()) - 1)))
        return MemoryStatus::NotRam;
    std::copy(data.begin(), data.end(), bytes + address);
    return MemoryStatus::Ok;
}

void Memory::EraseAll() {
    // Must come first: zeroing after the erases would overwrite the FF bytes of erased flash.
    std::memset(bytes, 0, kAddressSpace);
    MassErase();
    std::memset(bytes + kInfoStart, 0xFF, kInfoEnd - kInfoStart);
}

}  // namespace vexosim
