// Memory of an MSP430F5529: main flash in 512-byte segments (erased = 0xFF,
// programming only clears bits), information memory in 128-byte segments,
// RAM. A view over the memory array of a device state; the flash operations
// return how long the chip takes for them (datasheet typical values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "StateLayout.h"

namespace vexosim {

inline constexpr std::uint32_t kMainFlashLowStart = 0x4400;
inline constexpr std::uint32_t kMainFlashLowEnd = 0xFF80;  // exclusive; the vectors follow
inline constexpr std::uint32_t kVectorStart = 0xFF80;
inline constexpr std::uint32_t kVectorSegment = 0xFE00;  // main-flash segment holding the vectors
inline constexpr std::uint32_t kPasswordStart = 0xFFE0;
inline constexpr std::uint32_t kResetVector = 0xFFFE;
inline constexpr std::uint32_t kMainFlashHighStart = 0x10000;
inline constexpr std::uint32_t kMainFlashHighEnd = 0x24400;  // exclusive
inline constexpr std::uint32_t kInfoStart = 0x1800;
inline constexpr std::uint32_t kInfoEnd = 0x1A00;  // exclusive
inline constexpr std::uint32_t kRamStart = 0x2400;
inline constexpr std::uint32_t kRamEnd = 0x4400;  // exclusive
inline constexpr std::uint32_t kMainSegmentSize = 512;
inline constexpr std::uint32_t kInfoSegmentSize = 128;

inline constexpr std::uint32_t kEraseMicros = 23'000;  // segment, bank or mass erase
inline constexpr std::uint32_t kWordProgramMicros = 64;
inline constexpr std::uint32_t kBlockFirstWordMicros = 49;
inline constexpr std::uint32_t kBlockWordMicros = 37;
inline constexpr std::uint32_t kBlockLastWordMicros = 55;

enum class MemoryStatus { Ok, OutOfRange, NotFlash, NotRam };

std::string MemoryStatusText(MemoryStatus status);

struct FlashResult {
    MemoryStatus status = MemoryStatus::Ok;
    std::uint32_t micros = 0;  // time the operation holds the chip
};

class Memory {
public:
    explicit Memory(std::uint8_t (&memory)[kAddressSpace]) : bytes(memory) {}

    static bool IsMainFlash(std::uint32_t address);
    static bool IsInfo(std::uint32_t address);
    static bool IsFlash(std::uint32_t address) { return IsMainFlash(address) || IsInfo(address); }
    static bool IsRam(std::uint32_t address) { return address >= kRamStart && address < kRamEnd; }
    // Whether all of [address, address + size) is RAM, or all of it one of
    // the two flash regions (main flash, information memory); false for an
    // empty range.
    static bool IsAllRam(std::uint32_t address, std::size_t size);
    static bool IsAllFlash(std::uint32_t address, std::size_t size);
    // Whether [address, address + size) lies within the memory model.
    static bool InModel(std::uint32_t address, std::size_t size) {
        return address <= kAddressSpace && size <= kAddressSpace - address;
    }
    // The time programming size bytes from address takes.
    static std::uint32_t ProgramMicros(std::uint32_t address, std::size_t size, bool block);

    // Reads a range; addresses beyond the address space are refused.
    MemoryStatus Read(std::uint32_t address, std::span<std::uint8_t> out) const;
    std::uint8_t ReadByte(std::uint32_t address) const { return address < kAddressSpace ? bytes[address] : 0xFF; }
    std::uint16_t ReadWord(std::uint32_t address) const;

    // Erases the flash segment that holds address.
    FlashResult EraseSegment(std::uint32_t address);
    // Erases all of main flash; information memory is kept.
    FlashResult MassErase();
    // Programs flash: each byte becomes the AND of what was there and the new
    // byte. A block write (the chip's long-word block mode) is faster per word.
    FlashResult Program(std::uint32_t address, std::span<const std::uint8_t> data, bool block = false);
    // Writes RAM.
    MemoryStatus WriteRam(std::uint32_t address, std::span<const std::uint8_t> data);

    // Power-on contents: flash erased, RAM cleared.
    void EraseAll();

private:
    std::uint8_t (&bytes)[kAddressSpace];
};

}  // namespace vexosim
